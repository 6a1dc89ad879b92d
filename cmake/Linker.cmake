# LLVM's linker where the machine has it: the test programs carry full debug
# information, and the system linker takes seconds for each of them.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld MORVEX_HAS_LLD)
if(MORVEX_HAS_LLD)
    add_link_options(-fuse-ld=lld)
endif()
