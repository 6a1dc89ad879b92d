/*
 * Exercises copying a story and the local files it imports into a self-contained set, together
 * with a generated module that renders the copy. The fixture lays out a repository on disk, the
 * tests write sources into it, and create follows the imports from the story file. Results are a
 * map from "fork/" paths to bytes plus the module's source, or an error with a message for the
 * user. Refusals and size limits are tested at their exact boundaries.
 */
#include "storybook/StorySourceFork.h"

#include "tests/storybook/ProjectTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace morvex::test {

namespace {

namespace fs = std::filesystem;

// A repository whose Storybook folder is "web", with stories beside it.
class StorySourceForkTest : public testing::Test {
  protected:
    // The .git folder marks the repository, one level above the Storybook root, so files such as
    // shared/theme can be imported from outside "web" and still be copied.
    StorySourceForkTest() : repository(makeTempFolder("fork-repository")), root(repository / "web") {
        fs::create_directories(repository / ".git");
        fs::create_directories(root);
    }

    // Paths start at the repository, not at the Storybook root, so sources under "web" need that
    // prefix, while import paths given to fork start at root.
    void write(const std::string& path, const std::string& text) { writeText(repository / path, text); }
    StoryRef story(const std::string& importPath) {
        StoryRef ref;
        // The id and title come back in the generated module, where the title is set on the
        // default export and the id picks the story to render.
        ref.id = "ui-button--primary";
        ref.name = "Primary";
        ref.title = "UI/Button";
        ref.importPath = importPath;
        return ref;
    }
    Result<StorySourceFork> fork(const std::string& importPath, StringMap args = {}) {
        StoryArtboardContent content;
        content.args = std::move(args);
        return StorySourceFork::create(story(importPath), content, root);
    }

    // Must stay declared before root: members are initialised in declaration order, and root is
    // built from this one.
    fs::path repository;
    fs::path root;
};

TEST_F(StorySourceForkTest, CopiesLocalImportsWithSpelledOutRelativePaths) {
    // Mixes imports to be rewritten with text to be left alone. Packages keep their names,
    // type-only imports may point at absent files without failing the copy, and import-like text
    // in comments, strings and templates is not followed.
    write("web/src/Button.stories.tsx", "import React from 'react'\n"
                                        "import { x } from '@scope/pkg'\n"
                                        "import { Button } from './Button'\n"
                                        "import { Theme } from '../../shared/theme'\n"
                                        "import Icon from './icon.svg?react'\n"
                                        "import './styles.css'\n"
                                        "import { tokens } from '@/tokens'\n"
                                        "import type { Props } from './Missing'\n"
                                        "export type { More } from './AlsoMissing'\n"
                                        "// import { Gone } from './Gone'\n"
                                        "const text = \"import './Nope'\"; const t = `from './Nor'`\n"
                                        "const lazy = () => import('./Lazy')\n"
                                        "const legacy = require(\"./legacy\")\n"
                                        "export default { title: 'UI/Button' }\n");
    // Button and Pong import each other, so the walk has to remember files it has already taken or
    // it would not end.
    write("web/src/Button.tsx", "import { Ping } from './Pong'\nexport const Button = 1\n");
    write("web/src/Pong.tsx", "import { Button } from './Button'\nexport const Ping = 2\n");
    write("shared/theme/index.ts", "export const Theme = 3\n");
    write("web/src/icon.svg", "<svg/>");
    // In CSS "//" starts no comment: the address after it is copied too.
    write("web/src/styles.css", "a { color: red } // url('./img/dot.png')\n@import \"./base.css\";\n");
    // The explicit length is needed because the bytes contain a zero, at which a plain C string
    // would stop after four.
    write("web/src/img/dot.png", std::string("\x89PNG\x00\x01", 6));
    write("web/src/base.css", "b {}\n");
    // Reached through '@/tokens', which is resolved to web/src here and rewritten as a relative
    // path in the copy.
    write("web/src/tokens.ts", "export const tokens = {}\n");
    write("web/src/Lazy.jsx", "export default 1\n");
    // The require names an absent file, so the copy would fail if this text were scanned; success
    // shows that invalid UTF-8 is kept but not searched for imports.
    const std::string notUtf8 = "const bad = '\xff\xfe'; require('./Missing')";
    write("web/src/legacy.js", notUtf8);

    // The first argument carries the JSON prefix and arrives as the value "Go"; the second has no
    // prefix and is missing from explorationArgs below.
    auto result = fork("./src/Button.stories.tsx", {{"label", "@morvex-json:\"Go\""}, {"plain", "text"}});
    ASSERT_TRUE(result) << result.error().message;

    std::set<std::string> keys;
    for (const auto& [key, bytes] : result->files)
        keys.insert(key);
    // Comparing the full set also catches extra files. Keys mirror the place in the repository, so
    // shared/theme stays beside web and '../../' imports still hold inside the copy.
    EXPECT_EQ(keys, (std::set<std::string>{
                        "fork/shared/theme/index.ts", "fork/web/src/Button.stories.tsx",
                        "fork/web/src/Button.tsx", "fork/web/src/Lazy.jsx", "fork/web/src/Pong.tsx",
                        "fork/web/src/base.css", "fork/web/src/icon.svg", "fork/web/src/img/dot.png",
                        "fork/web/src/legacy.js", "fork/web/src/styles.css", "fork/web/src/tokens.ts"}));
    const auto& story = result->files["fork/web/src/Button.stories.tsx"];
    // Resolved paths gain their extension or index file, and the ?react suffix stays in place.
    // Unresolved or ignored ones must read exactly as they were written.
    for (const char* expected :
         {"from 'react'", "from '@scope/pkg'", "from './Button.tsx'", "from '../../shared/theme/index.ts'",
          "from './icon.svg?react'", "import './styles.css'", "from './tokens.ts'", "from './Missing'",
          "from './AlsoMissing'", "from './Gone'", "\"import './Nope'\"", "`from './Nor'`",
          "import('./Lazy.jsx')", "require(\"./legacy.js\")"})
        EXPECT_NE(story.find(expected), std::string::npos) << expected;
    EXPECT_EQ(result->files["fork/web/src/styles.css"],
              "a { color: red } // url('./img/dot.png')\n@import \"./base.css\";\n");
    EXPECT_EQ(result->files["fork/web/src/img/dot.png"], std::string("\x89PNG\x00\x01", 6));
    EXPECT_EQ(result->files["fork/web/src/legacy.js"], notUtf8) << "not UTF-8: copied as it is";

    // The whole module is compared as text. Inserted strings are JSON-encoded with slashes as \/,
    // and there is no newline after the closing brace.
    EXPECT_EQ(
        result->source,
        "import * as React from 'react'\n"
        "import { composeStories } from '@storybook/react'\n"
        "import * as originalStories from \".\\/fork\\/web\\/src\\/Button.stories.tsx\"\n"
        "\n"
        "// This module and its local imports are private copies saved in the Morvex document.\n"
        "// Edit these files to explore; the library component remains untouched.\n"
        "const stories = composeStories({ ...originalStories, default: { ...originalStories.default, "
        "title: \"UI\\/Button\" } } as any)\n"
        "const Story = Object.values(stories).find((story: any) => story.id === \"ui-button--primary\") as "
        "React.ComponentType<any> | undefined\n"
        "const explorationArgs = {\"label\":\"Go\"}\n"
        "export function Page() {\n"
        "  if (!Story) throw new Error('The copied story could not be found')\n"
        "  return <Story {...explorationArgs} />\n"
        "}");
    // Without arguments the module still needs a valid object to spread, so an empty one is
    // written.
    auto plain = fork("./src/Button.stories.tsx");
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->source.find("const explorationArgs = {}\n"), std::string::npos);
}

TEST_F(StorySourceForkTest, RefusesWhatItMustNotCopy) {
    write("web/src/Missing.stories.tsx", "import { A } from './A'\n");
    // The target exists inside the repository, so the refusal comes from the node_modules folder
    // on its path and not from a missing file.
    write("web/src/Package.stories.tsx", "import { B } from './vendor/node_modules/b/index.js'\n");
    write("web/src/vendor/node_modules/b/index.js", "export const B = 1\n");
    write("web/src/Linked.stories.tsx", "import { Secret } from './linked/secret'\n");
    auto outside = makeTempFolder("fork-outside");
    writeText(outside / "secret.ts", "export const Secret = 'key'\n");
    // The import path looks local, but the folder link leads out of the repository; the check has
    // to look at the real location.
    fs::create_directory_symlink(outside, root / "src" / "linked");

    struct Case {
        // Empty stands for a story whose index entry names no source file, which gives the same
        // message as a named file that is absent.
        std::optional<std::string> importPath;
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt,
         "This story needs a connected local source file before it can be explored as a design."},
        {"./src/Absent.stories.tsx",
         "This story needs a connected local source file before it can be explored as a design."},
        {"./src/Missing.stories.tsx", "Could not copy the local dependency ./A from Missing.stories.tsx."},
        {"./src/Package.stories.tsx", "A local dependency is outside the connected repository: index.js."},
        {"./src/Linked.stories.tsx", "A local dependency is outside the connected repository: secret.ts."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.importPath.value_or("none"));
        // The helper takes a plain string and cannot leave the path unset, so it is replaced here.
        auto ref = story("");
        ref.importPath = c.importPath;
        auto result = StorySourceFork::create(ref, StoryArtboardContent{}, root);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST_F(StorySourceForkTest, StopsAtTheFileAndByteLimits) {
    // 1,499 imported files and the story make 1,500: accepted; one more is refused.
    std::string imports;
    // The files are empty, so the number of files is what reaches its limit, not the bytes.
    for (int index = 0; index < 1499; ++index) {
        write("web/src/many/f" + std::to_string(index) + ".ts", "");
        imports += "import './many/f" + std::to_string(index) + "'\n";
    }
    write("web/src/Many.stories.tsx", imports);
    EXPECT_TRUE(fork("./src/Many.stories.tsx"));
    // Brings the count to 1,501 with the story included.
    write("web/src/many/f1499.ts", "");
    write("web/src/Many.stories.tsx", imports + "import './many/f1499'\n");
    auto tooMany = fork("./src/Many.stories.tsx");
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().message,
              "This story's local source dependencies are too large to copy into a design page.");

    const std::string story = "import './big.bin'\n";
    write("web/src/Big.stories.tsx", story);
    // The story's own 19 bytes count towards the total, so this file fills exactly what is left:
    // the limit itself is accepted, and one byte more is refused. The import already has its
    // extension and needs no rewriting that could change the size.
    write("web/src/big.bin", std::string(StorySourceFork::kMaxTotalBytes - story.size(), 'x'));
    EXPECT_TRUE(fork("./src/Big.stories.tsx"));
    write("web/src/big.bin", std::string(StorySourceFork::kMaxTotalBytes - story.size() + 1, 'x'));
    EXPECT_FALSE(fork("./src/Big.stories.tsx"));
}

} // namespace

} // namespace morvex::test
