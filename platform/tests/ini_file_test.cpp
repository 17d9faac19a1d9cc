// Ini files with the profile rules the project's files rely on: lookups without case, values read
// trimmed and unquoted, integers with defaults, the first of duplicates, and files that keep their
// order, spelling and comments when written, written through at once and never half.
#include <filesystem>

#include <gtest/gtest.h>

#include <tq/platform/ini_file.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {
namespace {

// Each test gets its own scratch folder holding one file, P.ini. Make replaces that file with the
// given bytes and opens it, and OnDisk reads it back, so a test can compare what the object
// answers with what is really stored. Whole file texts are compared, which makes a stray blank
// line or a changed line end fail as well. Objects opened earlier keep the text they loaded, so a
// second Make or a direct write to the file does not disturb them.
class IniFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir / "P.ini"; }
  IniFile Make(const std::string& bytes) {
    dir.Write("P.ini", bytes);
    return IniFile(Path());
  }
  std::string OnDisk() const { return TempDir::Read(Path()); }
  TempDir dir{"tq-ini"};
};

TEST_F(IniFileTest, ValuesAreFoundWithoutCaseAndReadTrimmedAndUnquoted) {
  IniFile ini = Make(
      "[GENERAL]\n"
      "ModelType=2\n"
      "  Padded  =   a value with blanks   \n"
      "Quoted=\"x y\"\n"
      "Single='q'\n"
      "Twice=\"\"x\"\"\n"
      "Half=\"a\n"
      "Empty=\n"
      "Equals=a=b\n"
      "Cyr=Класс_1\n"
      ";Comment=9\n"
      "NoEquals\n"
      "[ Window 0 ]\n"
      "Type=winClass\n");
  struct Case {
    const char *section, *key, *value;
  };
  // The default "(default)" marks a key that is not found, which tells Missing from Empty, whose
  // value is the empty string. One outer pair of quotes is removed, so ""x"" reads as "x" with its
  // inner quotes, while the unpaired "a stays whole. A key ends at the first '=', so Equals=a=b
  // gives a=b.
  const Case cases[] = {
      {"general", "modeltype", "2"},
      {"GENERAL", "PADDED", "a value with blanks"},
      {"General", "quoted", "x y"},
      {"GENERAL", "Single", "q"},
      {"GENERAL", "Twice", "\"x\""},
      {"GENERAL", "Half", "\"a"},
      {"GENERAL", "Empty", ""},
      {"GENERAL", "Equals", "a=b"},
      {"GENERAL", "Cyr", "Класс_1"},
      {"GENERAL", ";Comment", "(default)"},
      {"GENERAL", "NoEquals", "(default)"},
      {"GENERAL", "Missing", "(default)"},
      {"Window 0", "Type", "winClass"},
      {"  window 0 ", " type ", "winClass"},
      {"Window", "Type", "(default)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.value) << c.section << "/" << c.key;
  EXPECT_TRUE(ini.ValueExists("general", "EMPTY"));
  EXPECT_FALSE(ini.ValueExists("general", ";Comment"));
  EXPECT_TRUE(ini.SectionExists("window 0"));
  // The list gives names trimmed but in the file's spelling: "[ Window 0 ]" is listed as "Window
  // 0".
  EXPECT_EQ(ini.ReadSections(), (TStrings{"GENERAL", "Window 0"}));
}

TEST_F(IniFileTest, IntegersAndFlagsWithTheirDefaults) {
  struct Case {
    const char* text;
    std::int32_t value;  // read with the default -99
  };
  // The number must fill the whole trimmed text, so 12abc, 1.5 and a bare 0x or $ all give the
  // default. Hexadecimal digits fill the 32 bits, which makes $FFFFFFFF read as -1, but a decimal
  // number out of range, such as 99999999999, gives the default.
  const Case cases[] = {
      {"12", 12},
      {" -3 ", -3},
      {"+7", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$ff", 255},
      {"$FFFFFFFF", -1},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"12abc", -99},
      {"", -99},
      {"abc", -99},
      {"1.5", -99},
      {"99999999999", -99},
      {"0x", -99},
      {"$", -99},
      {"--1", -99},
      {"- 1", -99},
      {"\"5\"", 5},
  };
  for (const Case& c : cases) {
    IniFile ini = Make(std::string("[S]\nV=") + c.text + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "V", -99), c.value) << c.text;
  }
  // Flags are read as numbers: 2 and -1 are as true as 1. The stored numbers are asked with the
  // opposite default, so an ignored value would show. Text that is no number gives the default,
  // hence the two reads of Text.
  IniFile ini = Make("[S]\nOne=1\nZero=0\nTwo=2\nMinus=-1\nText=yes\n");
  EXPECT_TRUE(ini.ReadBool("S", "One", false));
  EXPECT_FALSE(ini.ReadBool("S", "Zero", true));
  EXPECT_TRUE(ini.ReadBool("S", "Two", false));
  EXPECT_TRUE(ini.ReadBool("S", "Minus", false));
  EXPECT_TRUE(ini.ReadBool("S", "Text", true));
  EXPECT_FALSE(ini.ReadBool("S", "Text", false));
  EXPECT_TRUE(ini.ReadBool("S", "Missing", true));
}

TEST_F(IniFileTest, TheFirstOfDuplicatesIsReadAndWritten) {
  IniFile ini = Make("[A]\nK=first\nk=second\n[B]\nX=1\n[a]\nK=third\nNew=4\n");
  EXPECT_EQ(ini.ReadString("A", "K", ""), "first");
  EXPECT_EQ(ini.ReadString("A", "New", "-"), "-") << "the second section of a name is never read";
  // k=second counts as a duplicate of K, and New stands in the second section, so one key is left.
  EXPECT_EQ(ini.ReadSection("A"), (TStrings{"K"}));
  // A write must change the same line that a read finds. Changing k=second instead would leave
  // reads answering "first".
  ASSERT_TRUE(ini.WriteString("a", "K", "changed"));
  EXPECT_EQ(OnDisk(), "[A]\nK=changed\nk=second\n[B]\nX=1\n[a]\nK=third\nNew=4\n");
  // Erasing only the first section would uncover [a], and the next read of K would answer "third".
  ASSERT_TRUE(ini.EraseSection("A"));
  EXPECT_EQ(OnDisk(), "[B]\nX=1\n") << "every section of the name goes";
}

TEST_F(IniFileTest, WritingKeepsOrderSpellingCommentsAndBlankLines) {
  IniFile ini = Make(
      "; written by hand\n"
      "[GENERAL]\n"
      "FullCheck = 1\n"
      "; a comment inside\n"
      "LibPath=..\\Pkg\n"
      "\n"
      "[PRJMAN]\n"
      "Width=200\n");
  // The key keeps the file's spelling, not the caller's, but its line is built anew: the blanks
  // around '=' in "FullCheck = 1" are gone.
  ASSERT_TRUE(ini.WriteString("general", "fullcheck", "0"));
  // A new key goes after the last line of its section that is not blank, so the blank line before
  // [PRJMAN] still separates the two sections.
  ASSERT_TRUE(ini.WriteString("GENERAL", "nOututsEx", "3"));
  ASSERT_TRUE(ini.WriteInteger("PRJMAN", "WINCOUNT", 2));
  // A section that does not exist is added at the end after a blank line, in the caller's
  // spelling. The next write finds it and adds its key there.
  ASSERT_TRUE(ini.WriteBool("Window 0", "ONTOP", true));
  ASSERT_TRUE(ini.WriteBool("Window 0", "rectLineStyle", false));
  EXPECT_EQ(OnDisk(),
            "; written by hand\n"
            "[GENERAL]\n"
            "FullCheck=0\n"
            "; a comment inside\n"
            "LibPath=..\\Pkg\n"
            "nOututsEx=3\n"
            "\n"
            "[PRJMAN]\n"
            "Width=200\n"
            "WINCOUNT=2\n"
            "\n"
            "[Window 0]\n"
            "ONTOP=1\n"
            "rectLineStyle=0\n");
  // A new object has to load the file, so this value comes from the disk and not from memory.
  EXPECT_EQ(IniFile(Path()).ReadString("GENERAL", "LibPath", ""), "..\\Pkg") << "backslashes are no escapes";
}

TEST_F(IniFileTest, SectionsAndKeysGo) {
  IniFile ini = Make("[Window 0]\nType=winClass\nClass=A\n\n[Window 1]\nType=winModel\n[PRJMAN]\nWINCOUNT=2\n");
  ASSERT_TRUE(ini.EraseSection("window 1"));
  ASSERT_TRUE(ini.DeleteKey("Window 0", "CLASS"));
  // Removing what is not there succeeds: the file is already as the caller wants it.
  ASSERT_TRUE(ini.DeleteKey("Window 0", "Missing"));
  ASSERT_TRUE(ini.EraseSection("Missing"));
  // The blank line before [Window 1] belongs to the section above it and stays.
  EXPECT_EQ(OnDisk(), "[Window 0]\nType=winClass\n\n[PRJMAN]\nWINCOUNT=2\n");
  EXPECT_EQ(ini.ReadSectionValues("Window 0"), (TStrings{"Type=winClass"}));
}

TEST_F(IniFileTest, AHandWrittenWindowsFileIsReadAndRewrittenAsUtf8) {
  // CR LF line ends, Windows-1251 text ("Класс_1", "Модель"), comments and a duplicate key.
  const std::string bytes =
      "[Window 0]\r\n"
      "; \xEE\xEA\xED\xEE\r\n"
      "Type=winClass\r\n"
      "Class=\xCA\xEB\xE0\xF1\xF1_1\r\n"
      "Class=\xC4\xF0\xF3\xE3\xEE\xE9\r\n"
      "\r\n"
      "[GENERAL]\r\n"
      "Title=\xCC\xEE\xE4\xE5\xEB\xFC\r\n";
  IniFile ini = Make(bytes);
  EXPECT_EQ(ini.ReadString("Window 0", "Class", ""), "Класс_1");
  EXPECT_EQ(ini.ReadString("general", "title", ""), "Модель");
  // Changing one line rewrites the whole file, so every line takes the new encoding and line end,
  // while the comment and the second Class remain.
  ASSERT_TRUE(ini.WriteString("Window 0", "Type", "winModel"));
  EXPECT_EQ(OnDisk(),
            "[Window 0]\n"
            "; окно\n"
            "Type=winModel\n"
            "Class=Класс_1\n"
            "Class=Другой\n"
            "\n"
            "[GENERAL]\n"
            "Title=Модель\n");
}

TEST_F(IniFileTest, RepeatedByteOrderMarksAreNotText) {
  for (const std::string bytes : {"\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\nk=v\n"}) {
    IniFile ini = Make(bytes);
    // The text is fed back as a file and must come out the same. If one mark were left in it, the
    // second load would drop that mark and the two texts would differ.
    IniFile again = Make(ini.Text());
    EXPECT_EQ(again.Text(), ini.Text());
    EXPECT_EQ(ini.Text().find("\xEF\xBB\xBF"), std::string::npos);
  }
  EXPECT_EQ(Make("\xEF\xBB\xBF\xEF\xBB\xBF[A]\nk=v\n").ReadString("A", "k", ""), "v");
}

TEST_F(IniFileTest, AFileMarkedAsUtf8KeepsItsBytesThatAreNone) {
  // The byte E9 before a 't' is not valid UTF-8. The mark at the start settles the encoding, so
  // such bytes pass unchanged instead of being converted from Windows-1251.
  IniFile ini = Make("\xEF\xBB\xBF[A]\nk=\xE9t\xE9\n");
  ASSERT_TRUE(ini.WriteString("A", "n", "1"));
  IniFile again(Path());
  EXPECT_EQ(again.ReadString("A", "k", ""), "\xE9t\xE9");
  EXPECT_EQ(again.ReadString("A", "n", ""), "1");
}

TEST_F(IniFileTest, UpdatesAreWrittenOnceAtTheEnd) {
  IniFile ini = Make("[S]\nA=1\n");
  // Updates nest: after two BeginUpdate calls the first EndUpdate still writes nothing, and the
  // second writes both changes together. Reads see the new values in the meantime.
  ini.BeginUpdate();
  ini.BeginUpdate();
  ASSERT_TRUE(ini.WriteInteger("S", "A", 2));
  ASSERT_TRUE(ini.WriteInteger("S", "B", 3));
  EXPECT_EQ(ini.ReadInteger("S", "B", 0), 3);
  EXPECT_EQ(OnDisk(), "[S]\nA=1\n");
  ASSERT_TRUE(ini.EndUpdate());
  EXPECT_EQ(OnDisk(), "[S]\nA=1\n");
  ASSERT_TRUE(ini.EndUpdate());
  EXPECT_EQ(OnDisk(), "[S]\nA=2\nB=3\n");
}

TEST_F(IniFileTest, AMissingFileReadsEmptyAndIsMadeByTheFirstWrite) {
  IniFile ini(dir / "new.ini");
  EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
  EXPECT_TRUE(ini.ReadSections().empty());
  ASSERT_TRUE(ini.WriteString("S", "K", "v"));
  EXPECT_EQ(TempDir::Read(dir / "new.ini"), "[S]\nK=v\n");

  // The first write makes a missing file but not its missing folders, so this one fails.
  IniFile nowhere(dir / "no/such/folder/x.ini");
  EXPECT_FALSE(nowhere.WriteString("S", "K", "v"));
  EXPECT_EQ(nowhere.ReadString("S", "K", "d"), "d") << "a change that was not written is taken back";
}

TEST_F(IniFileTest, AProtectedFileIsNeverWritten) {
  IniFile ini = Make("[S]\nK=old\n");
  // Only the file loses its write permission. The folder would still allow the file to be replaced
  // by a new one, so the refusal has to come from the file's own permission.
  std::filesystem::permissions(Path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  EXPECT_FALSE(ini.WriteString("S", "K", "new"));
  EXPECT_EQ(ini.ReadString("S", "K", ""), "old");
  EXPECT_EQ(OnDisk(), "[S]\nK=old\n");
  std::filesystem::permissions(Path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST_F(IniFileTest, WhatCannotStandOnOneLineIsRefused) {
  IniFile ini = Make("[S]\nK=v\n");
  struct Case {
    const char *section, *key, *value;
  };
  // Each of these would read back as something else: a line break starts another line, "a=b" would
  // end the key at a, ";K" would be a comment, "[K" would look like a section, "a]b" would end the
  // name early, and blank names are empty once trimmed.
  const Case cases[] = {
      {"S", "K", "two\nlines"}, {"S", "K", "cr\rhere"}, {"S", "A\nB", "v"}, {"S\n[X]", "K", "v"}, {"a]b", "K", "v"},
      {"S", "a=b", "v"},        {"S", ";K", "v"},       {"S", "[K", "v"},   {"S", "  ", "v"},     {" ", "K", "v"},
  };
  for (const Case& c : cases) EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key;
  EXPECT_EQ(OnDisk(), "[S]\nK=v\n");
  // Section and key are trimmed before the lookup, but the value is stored with its blanks.
  EXPECT_TRUE(ini.WriteString(" S ", " K ", " v "));
  EXPECT_EQ(OnDisk(), "[S]\nK= v \n");
}

TEST_F(IniFileTest, ReloadSeesWhatOthersWrote) {
  IniFile ini = Make("[S]\nK=1\n");
  dir.Write("P.ini", "[S]\nK=2\n");
  // Reads answer from the loaded text, so a change made by others stays unseen until Reload.
  EXPECT_EQ(ini.ReadInteger("S", "K", 0), 1);
  ini.Reload();
  EXPECT_EQ(ini.ReadInteger("S", "K", 0), 2);
}

}  // namespace
}  // namespace tq::testing
