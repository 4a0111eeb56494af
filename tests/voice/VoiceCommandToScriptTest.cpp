/*
 * Checks the table that maps voice phrases to script file names. A phrase is matched by a key
 * holding only its upper-cased letters and single blanks, while its typed text is kept trimmed.
 * The tests cover key normalisation, the rule that each phrase and each script appear at most
 * once, the quoted CSV file format and its line-numbered errors, the refusal of script names that
 * would leave the script folder, and two processes saving into one file at once.
 */
#include "VoiceCommandToScript.h"
#include "ErrorOf.h"
#include "FileHelpers.h"
#include "SideBySide.h"
#include "TempTree.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::runSideBySide;
using quillon::testbed::TempTree;

// Punctuation and digits vanish while blanks collapse and are trimmed: "Hi-Five" becomes "HIFIVE"
// with no blank, and "123" becomes an empty key. Lookups by phrase go through the same key, so
// "dance now" finds the mapping, while file names must match exactly.
TEST(VoiceCommandToScriptTest, PhrasesAreNormalisedToLettersAndBlanks) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Dance, now! 2 ", "DANCE NOW"}, {"wave", "WAVE"}, {"123", ""}, {"Hi-Five", "HIFIVE"}, {"", ""}};
    for (const auto& [typed, key] : cases) {
        EXPECT_EQ(TVoiceCommandToScript::filterTheText(typed), key) << typed;
    }
    TVoiceCommandToScript table;
    table.newMapping("  Dance, now! 2 ", "dance.rsm");
    EXPECT_EQ(table.getVoiceCommandScriptObjectByIndex(0).voiceCommand, "Dance, now! 2");
    EXPECT_EQ(table.findByVoiceCommand("dance now"), "dance.rsm");
    EXPECT_EQ(table.findByVoiceCommand("jump"), "");
    EXPECT_EQ(table.findByScriptFilename("dance.rsm"), "Dance, now! 2");
    EXPECT_EQ(table.findByScriptFilename("DANCE.RSM"), ""); // file names compare exactly
}

// A new phrase for an existing script replaces that script's phrase. "c" has the same key as "C",
// so C leaves y.rsm for x.rsm and B is dropped, leaving one entry. Even saving an identical
// mapping again raises phrasesChanged.
TEST(VoiceCommandToScriptTest, AScriptHasOnePhraseAndAPhraseOneScript) {
    TVoiceCommandToScript table;
    table.newMapping("A", "x.rsm");
    table.phrasesChanged = false;
    table.newMapping("B", "x.rsm"); // x's phrase replaced
    ASSERT_EQ(table.count(), 1);
    EXPECT_EQ(table.findByScriptFilename("x.rsm"), "B");
    EXPECT_TRUE(table.phrasesChanged);

    table.newMapping("C", "y.rsm");
    table.phrasesChanged = false;
    table.newMapping("c", "x.rsm"); // C moves from y to x, B goes
    ASSERT_EQ(table.count(), 1);
    EXPECT_EQ(table.findByVoiceCommand("C"), "x.rsm");
    EXPECT_EQ(table.findByScriptFilename("y.rsm"), "");
    EXPECT_TRUE(table.phrasesChanged);

    table.phrasesChanged = false;
    table.newMapping("c", "x.rsm"); // saved again with the same phrase: deleted and added back
    EXPECT_TRUE(table.phrasesChanged);
    EXPECT_EQ(table.getListOfVoiceRecognitionPhrases(), TDynamicStringArray{"C"});
}

TEST(VoiceCommandToScriptTest, FileRoundTripAndBadLines) {
    TempTree tree;
    TVoiceCommandToScript table;
    table.newMapping("Say \"hello\", robot", "hello.rsm");
    table.newMapping("wave", "wave.rsm");
    table.SaveToFile(tree.userPath("voice-to-script.txt"));
    // Each line holds the quoted phrase, the quoted key and the bare file name, ending in CRLF.
    // Quotes inside a phrase are doubled.
    EXPECT_EQ(loadStringFromFile(tree.userPath("voice-to-script.txt")),
              "\"Say \"\"hello\"\", robot\",\"SAY HELLO ROBOT\",hello.rsm\r\n\"wave\",\"WAVE\",wave.rsm\r\n");

    TVoiceCommandToScript loaded;
    loaded.LoadFromFile(tree.userPath("voice-to-script.txt"));
    EXPECT_TRUE(loaded.Equals(&table));
    EXPECT_EQ(loaded.findByScriptFilename("hello.rsm"), "Say \"hello\", robot");

    tree.write(tree.userPath("bad.txt"), "\"a\",\"A\",a.rsm\n\n\"b\",\"B\",b.rsm,extra\n");
    TVoiceCommandToScript bad;
    EXPECT_EQ(errorOf([&] { bad.LoadFromFile(tree.userPath("bad.txt")); }),
              "(TVoiceCommandToScriptObject.fromString) Invalid string: \"b\",\"B\",b.rsm,extra.\r\n(" +
                  tree.userPath("bad.txt") + ", line 3)");
    // A line without a phrase is refused on loading, not later when voice control asks for the phrases.
    tree.write(tree.userPath("bad.txt"), "\"a\",\"A\",a.rsm\n\"hello\",\"\",b.rsm\n");
    EXPECT_EQ(errorOf([&] { bad.LoadFromFile(tree.userPath("bad.txt")); }),
              "(TVoiceCommandToScriptObject.fromString) No voice phrase: \"hello\",\"\",b.rsm.\r\n(" +
                  tree.userPath("bad.txt") + ", line 2)");
}

// Refused names include paths, parent references, backslashes, other extensions, leading blanks,
// control bytes and a bare ".rsm". Adding a mapping and loading a line refuse them with the same
// message apart from the operation. Nothing is added, while inner blanks and an upper-case
// extension are accepted.
TEST(VoiceCommandToScriptTest, ScriptFileNamesMustStayInTheScriptFolder) {
    const auto refused = [](const std::string& operation, const std::string& shown) {
        return "(" + operation + ") Refused the script file name \"" + shown +
               "\": only a script file name such as dance.rsm is accepted.";
    };
    TVoiceCommandToScript table;
    // The message shows a control byte escaped.
    for (const auto& [name, shown] :
         std::vector<std::pair<std::string, std::string>>{{"../../x.rsm", "../../x.rsm"},
                                                          {"/tmp/x.rsm", "/tmp/x.rsm"},
                                                          {"sub\\x.rsm", "sub\\x.rsm"},
                                                          {"..rsm", "..rsm"},
                                                          {"x.txt", "x.txt"},
                                                          {" x.rsm", " x.rsm"},
                                                          {"x\x01.rsm", "x\\x01.rsm"},
                                                          {".rsm", ".rsm"}}) {
        EXPECT_EQ(errorOf([&] { table.newMapping("wave", name); }),
                  refused("TVoiceCommandToScript.newMapping", shown));
        TVoiceCommandToScriptObject object;
        EXPECT_EQ(errorOf([&] { object.loadFromString("\"wave\",\"WAVE\"," + name); }),
                  refused("TVoiceCommandToScriptObject.fromString", shown));
    }
    EXPECT_EQ(table.count(), 0);
    table.newMapping("wave", "My Wave.RSM");
    EXPECT_EQ(table.findByVoiceCommand("wave"), "My Wave.RSM");
}

// Two instances giving scripts phrases at once (the workshop's save, the voice editor's change), each
// with the table it read at start.
TEST(VoiceCommandToScriptTest, TwoProcessesSavingPhrasesKeepEachOthers) {
    TempTree tree;
    const std::string file = tree.userPath("voice-to-script.txt");
    constexpr int kScripts = 30;
    // Letters only: the process and the number spelt in letters.
    const auto phrase = [](int process, int i, const std::string& take) {
        return std::string("dance ") + static_cast<char>('a' + process) + " " +
               static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26) + " " + take;
    };
    const auto script = [](int process, int i) {
        return std::to_string(process) + "-" + std::to_string(i) + ".rsm";
    };
    // Each of the two processes saves a mapping and then renames its phrase from the "one" key to
    // the "two" phrase, interleaving with the other process's writes to the same file.
    ASSERT_TRUE(runSideBySide(2, [&](int process) {
        TVoiceCommandToScript table;
        for (int i = 0; i < kScripts; ++i) {
            table.saveMapping(file, phrase(process, i, "one"), script(process, i));
            table.savePhraseChange(file, TVoiceCommandToScript::filterTheText(phrase(process, i, "one")),
                                   phrase(process, i, "two"));
        }
        // Each process's own table must still hold all thirty of its mappings after rereading a
        // file changed by the other process.
        if (table.count() < kScripts) {
            throw std::runtime_error("the table in memory lost phrases");
        }
    }));
    TVoiceCommandToScript saved;
    saved.LoadFromFile(file);
    // Both processes' sixty mappings must survive, each under its renamed phrase.
    EXPECT_EQ(saved.count(), 2 * kScripts);
    for (int process = 0; process < 2; ++process) {
        for (int i = 0; i < kScripts; ++i) {
            EXPECT_EQ(saved.findByVoiceCommand(phrase(process, i, "two")), script(process, i));
        }
    }
}
