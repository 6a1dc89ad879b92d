// The story index a project's Storybook serves (or a file on disk holds).
#include "fuzz/FuzzTarget.h"
#include "storybook/StorybookIndexFile.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto index =
        morvex::StorybookIndexFile::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)index;
    return 0;
}
