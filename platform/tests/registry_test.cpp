// The registry stores: the in-memory one with the desktop registry's rules, and the QSettings file
// of the environment, which carries the whole configuration from one run to the next and survives
// a damaged file.
#include <filesystem>
#include <fstream>
#include <functional>

#include <QSettings>

#include "ide_cfg_fixture.h"

#include <tq/testing/ide_cfg_fields.h>

#include <tq/platform/settings_registry.h>

namespace tq::testing {
namespace {

// Puts one set of registry rules to both MemoryRegistry and SettingsRegistry, then checks what is
// particular to each. ExpectRegistryRules needs an empty store and leaves Key with its values but
// Sub deleted; the checks that follow its calls build on that state. The file tests open a
// SettingsRegistry on a file in a temporary folder, hand it to a TIDEcfg through Setup::registry,
// and compare the configuration that comes out. To see what the file carries, they open it again
// with a second store or with plain QSettings.
constexpr const char* Key = "\\SOFTWARE\\TqWendor\\TqWendor4";
constexpr const char* Sub = "\\SOFTWARE\\TqWendor\\TqWendor4\\SIZE";

// What both stores share.
void ExpectRegistryRules(RegistryStore& r) {
  EXPECT_FALSE(r.KeyExists(Key));
  // Sub has not been created yet, so the write is refused and does not create the key on the way.
  EXPECT_FALSE(r.WriteInt(Sub, "X", 1)) << "values go into created keys only";
  EXPECT_TRUE(r.CreateKey(Sub));
  EXPECT_TRUE(r.KeyExists(Sub));
  EXPECT_TRUE(r.KeyExists(Key)) << "creating a key creates those above it";
  EXPECT_TRUE(r.WriteInt(Sub, "MWIDTH", 400));
  EXPECT_TRUE(r.WriteString(Key, "PRJ", "/w/a b;c'd\".tqb"));
  EXPECT_TRUE(r.WriteString(Key, "FONT", "MS Sans Serif,0,-11,0,96,8"));
  EXPECT_TRUE(r.WriteBool(Key, "MARKINH", true));
  EXPECT_TRUE(r.WriteString(Key, "Имя", "Значение"));

  EXPECT_EQ(r.ReadInt(Sub, "MWIDTH").value, 400);
  EXPECT_EQ(r.ReadString(Key, "PRJ").value, "/w/a b;c'd\".tqb");
  EXPECT_EQ(r.ReadString(Key, "FONT").value, "MS Sans Serif,0,-11,0,96,8");
  EXPECT_TRUE(r.ReadBool(Key, "MARKINH").value);
  EXPECT_EQ(r.ReadString(Key, "Имя").value, "Значение");
  EXPECT_EQ(r.ReadInt(Key, "NONE").status, RegStatus::Missing);
  EXPECT_EQ(r.ReadString(Key, "NONE").status, RegStatus::Missing);
  // A value that exists but cannot be read as a number is WrongType, while an unknown name is
  // Missing; callers can tell the two apart.
  EXPECT_EQ(r.ReadInt(Key, "PRJ").status, RegStatus::WrongType);
  EXPECT_TRUE(r.ValueExists(Key, "PRJ"));
  EXPECT_FALSE(r.ValueExists(Sub, "PRJ"));

  // Only the subkey and its values go; Key above it has to stay, with its own values.
  EXPECT_TRUE(r.DeleteKey(Sub));
  EXPECT_FALSE(r.KeyExists(Sub));
  EXPECT_FALSE(r.ValueExists(Sub, "MWIDTH"));
  EXPECT_TRUE(r.KeyExists(Key));
  EXPECT_TRUE(r.DeleteKey(Sub)) << "deleting a key that is not there";
  EXPECT_TRUE(r.Flush());
}

TEST(MemoryRegistry, KeepsTheRegistryRules) {
  MemoryRegistry r;
  ExpectRegistryRules(r);
  EXPECT_EQ(r.ReadString(Key, "MARKINH").status, RegStatus::WrongType) << "an integer is no text";
  // WrongType is the proof here: had the lower-case path or name not been found, the status would
  // be Missing.
  EXPECT_EQ(r.ReadInt("\\software\\tqwendor\\tqwendor4", "prj").status, RegStatus::WrongType) << "names without case";
}

TEST(MemoryRegistry, RefusesChangesPastItsLimit) {
  MemoryRegistry r;
  // Creating Key is the first change, though it makes the keys above it too, and writing A is the
  // second. From then on writes, new keys and deletions are all refused, and the refused ones are
  // not counted.
  r.FailChangesAfter(2);
  EXPECT_TRUE(r.CreateKey(Key));
  EXPECT_TRUE(r.WriteInt(Key, "A", 1));
  EXPECT_FALSE(r.WriteInt(Key, "B", 2));
  EXPECT_FALSE(r.CreateKey(Sub));
  EXPECT_FALSE(r.DeleteKey(Key));
  EXPECT_EQ(r.Changes(), 2);
  EXPECT_EQ(r.Dump(), "SOFTWARE\\TqWendor\\TqWendor4\\A = 1\n");
}

class SettingsRegistryTest : public IdeCfgTest {
 protected:
  std::string File() const { return dir / "TqWendor4.conf"; }
  std::unique_ptr<SettingsRegistry> Open() const { return SettingsRegistry::OpenFile(File()); }
  TempDir dir{"tq-settings"};
};

TEST_F(SettingsRegistryTest, KeepsTheRegistryRulesInItsFile) {
  auto r = Open();
  ExpectRegistryRules(*r);
  // The shared rules end with Flush, so the file has to be on disk while r is still open.
  EXPECT_TRUE(std::filesystem::exists(File()));
  auto again = Open();
  EXPECT_EQ(again->ReadString(Key, "PRJ").value, "/w/a b;c'd\".tqb");
  EXPECT_EQ(again->ReadInt(Key, "MARKINH").value, 1);
  EXPECT_EQ(again->ReadString(Key, "Имя").value, "Значение");
  EXPECT_FALSE(again->KeyExists(Sub));
}

TEST_F(SettingsRegistryTest, OpensOnlyTheProductsKey) {
  auto r = Open();
  EXPECT_FALSE(r->CreateKey("\\SOFTWARE\\Other"));
  // This name begins with the whole product key, so comparing only the beginning of the text would
  // let it through.
  EXPECT_FALSE(r->CreateKey("\\SOFTWARE\\TqWendor\\TqWendor45"));
  EXPECT_FALSE(r->CreateKey("\\SOFTWARE"));
  // The missing leading backslash, the other case and the trailing backslash all still name the
  // product's subkey, as the write through the usual spelling shows next.
  EXPECT_TRUE(r->CreateKey("SOFTWARE\\TQWENDOR\\TqWendor4\\EQEDITOR\\"));
  EXPECT_TRUE(r->WriteInt(Key + std::string("\\EQEDITOR"), "Top", 5));
  EXPECT_FALSE(r->WriteInt("\\SOFTWARE\\Other", "Top", 5));
  EXPECT_EQ(r->ReadInt("\\SOFTWARE\\Other", "Top").status, RegStatus::Missing);
  EXPECT_TRUE(r->Flush());
  QSettings file(QString::fromStdString(File()), QSettings::NativeFormat);
  EXPECT_EQ(file.value("EQEDITOR/Top").toInt(), 5) << "a subkey is a group of the file";
}

TEST_F(SettingsRegistryTest, TheWholeConfigurationGoesThroughTheFile) {
  // The operand of decltype is not evaluated, so Make is not called here; it only supplies the
  // type of the field list.
  decltype(IdeCfgFields(*Make())) written;
  {
    // Declared before cfg and so destroyed after it: the configuration was given a plain pointer
    // to this store. Both are gone at the end of the block, before the file is opened again.
    auto store = Open();
    TIDEcfg::Setup s = MakeSetup();
    s.registry = store.get();
    TIDEcfg cfg(s);
    ChangeEverySetting(cfg);
    written = IdeCfgFields(cfg);
  }
  auto store = Open();
  TIDEcfg::Setup s = MakeSetup();
  s.registry = store.get();
  const TIDEcfg cfg(s);
  EXPECT_EQ(IdeCfgFields(cfg), written);
  EXPECT_EQ(store->ReadString(Key, "VERSION").value, "4.0.11");
}

TEST_F(SettingsRegistryTest, TheUsersOwnSettingsAreInTheConfigurationFolder) {
  const auto user = SettingsRegistry::OpenUser();
  // The null check comes first because a std::string must not be built from a null pointer.
  const std::string config = std::getenv("XDG_CONFIG_HOME") != nullptr ? std::getenv("XDG_CONFIG_HOME") : "";
  ASSERT_FALSE(config.empty()) << "the test main gives every test program a configuration folder of its own";
  EXPECT_EQ(user->FileName(), config + "/TqWendor/TqWendor4.conf");
}

// A configuration file damaged by hand or by a crash of another program gives the defaults, never
// a crash.
TEST_F(SettingsRegistryTest, ADamagedFileGivesTheDefaults) {
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(const TIDEcfg&)> check;
  };
  const std::string example = "/opt/tq inst/Examples/BallExp/Ball_S.tqb";
  // The garbage is given with an explicit length because it starts with a zero byte, where a plain
  // C string would end.
  const Case cases[] = {
      {"garbage", std::string("\x00\xff\x13garbage[[[=\n\n]]]\x01", 21),
       [&](const TIDEcfg& c) { EXPECT_EQ(c.UndoMax, 10); }},
      {"texts where numbers belong", "[General]\nSYS=/opt/tq inst\nPRJ=/p/A.tqb\nMARKINH=yes\nUNDOMAX=ten\n",
       [&](const TIDEcfg& c) {
         EXPECT_EQ(c.ProjectFile, "/p/A.tqb");
         EXPECT_TRUE(c.MarkInherited);
         EXPECT_EQ(c.UndoMax, 10);
       }},
      {"a number beyond 32 bits", "[General]\nPRJ=\nMARKINH=1\nUNDOMAX=99999999999\n",
       [&](const TIDEcfg& c) { EXPECT_EQ(c.UndoMax, 10); }},
      {"a list where a text belongs", "[General]\nPRJ=a, b, c\nMARKINH=0\n",
       [&](const TIDEcfg& c) {
         // The file says MARKINH=0, yet true is expected: a damaged file may lose its readable
         // values too.
         EXPECT_EQ(c.ProjectFile, "");
         EXPECT_TRUE(c.MarkInherited);
       }},
      {"a font of the wrong shape", "[General]\nMARKINH=1\nUNDOMAX=5\nENVOPTPAGE=1\nFONT=\"Arial,1\"\n",
       [&](const TIDEcfg& c) {
         // Here UNDOMAX=5 is kept instead of the default 10, and only the font falls back.
         // "Arial,1" has two fields, where the font text written in the shared rules has six.
         EXPECT_EQ(c.UndoMax, 5);
         EXPECT_EQ(c.WindowFont.name, "MS Sans Serif");
       }},
      {"a huge history count",
       "[General]\nMARKINH=1\nUNDOMAX=5\nENVOPTPAGE=0\n[SIZE]\nMLEFT=0\nMTOP=0\nMHEIGHT=1\nMWIDTH=1\nMAXIMIZED=1\n"
       "[HISTORY]\nNUMBER=2147483647\nP0=/p/x.tqb\n",
       [&](const TIDEcfg& c) {
         // The count in the file is 2147483647, but the history has to hold 8 entries. The
         // assertion leaves the lambda on another size, so the index below is not reached with an
         // empty list.
         ASSERT_EQ(c.History.size(), 8u);
         EXPECT_EQ(c.History[0], "/p/x.tqb");
       }},
      {"binary values", "[General]\nPRJ=@ByteArray(\\0\\x1)\nMARKINH=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x7)\n",
       [&](const TIDEcfg& c) { EXPECT_TRUE(c.MarkInherited); }},
      {"an empty file", "", [&](const TIDEcfg& c) { EXPECT_EQ(c.ProjectFile, example); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(File());
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before Open reads it.
    std::ofstream(File(), std::ios::binary) << c.bytes;
    auto store = Open();
    TIDEcfg::Setup s = MakeSetup();
    s.registry = store.get();
    const TIDEcfg cfg(s);
    c.check(cfg);
  }
}

}  // namespace
}  // namespace tq::testing
