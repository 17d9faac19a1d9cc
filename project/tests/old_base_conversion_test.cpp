// The project manager's conversion of an old base through the real base copier: the renames, the
// ini files kept for version 3, the visual-model settings renamed to "model", the boxes; and
// conversions that fail (a damaged base, a failed model conversion, no copier, the copier killed
// midway) leaving the project base and every file beside it as they were.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/process.h>
#include <tq/model/project.h>
#include <tq/project/base_copier.h>
#include <tq/project/old_base_conversion.h>
#include <tq/testing/integrity.h>
#include <tq/testing/v3_bases.h>

#include "project_fixture.h"
#include "v3_fixture.h"

namespace tq::testing {
namespace {

namespace fs = std::filesystem;

// The files of a folder (recursively), each with the size and a hash of its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = TempDir::Read(entry.path().string());
    out[fs::relative(entry.path(), folder).string()] =
        std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

// The pid of a child of this process whose command line holds the text; 0 when none.
int ChildWith(const std::string& text) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    int parent = 0;
    if (!(stat >> pid >> comm >> state >> parent) || parent != ::getpid()) continue;
    std::string cmdline = TempDir::Read((entry.path() / "cmdline").string());
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(text) != std::string::npos) return std::stoi(name);
  }
  return 0;
}

class OldBaseConversion : public V3Test {
 protected:
  bool Convert(const std::string& search = "") {
    return ConvertOldBase(project, {install.path(), search.empty() ? Lib() : search}, &prompter);
  }
  RecordingNotice prompter;
};

TEST_F(OldBaseConversion, AVersion3ProjectIsConvertedAndItsFilesKept) {
  Project("project.tqb");
  const std::string original = TempDir::Read(project);
  const std::string ini = dir.Write("plant.ini", "[GENERAL]\nLibPath=\n");
  const std::string visual = dir.Write("plant_em.ini", "[MODEL]\na=plant.x\nb=plants\nplant=1\nc=(plant + 1)\n");

  ASSERT_TRUE(Convert()) << (prompter.boxes.empty() ? "" : prompter.boxes.back().text);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0],
            (RecordingNotice::Box{"warning", "Успешное преобразование",
                                  "Модель, разработанная в версии tqWendor 3.x, преобразована в формат версии "
                                  "tqWendor 4.x. Старая копия сохранена с расширением \".3.2\""}));
  EXPECT_EQ(TempDir::Read(project + ".3.2"), original) << "the old base, byte for byte";
  EXPECT_EQ(TempDir::Read(ini + ".3.2"), "[GENERAL]\nLibPath=\n");
  EXPECT_EQ(TempDir::Read(visual + ".3.2"), "[MODEL]\na=plant.x\nb=plants\nplant=1\nc=(plant + 1)\n");
  EXPECT_EQ(TempDir::Read(visual), "[MODEL]\na=model.x\nb=plants\nplant=1\nc=(model + 1)\n")
      << "the promoted model's old instance name becomes model, as an identifier in values only";
  const std::set<std::string> expected{"plant.tqb",     "plant.tqb.3.2", "plant.ini",
                                       "plant.ini.3.2", "plant_em.ini",  "plant_em.ini.3.2"};
  std::set<std::string> present;
  for (const auto& [name, bytes] : Files(dir.path())) present.insert(name);
  EXPECT_EQ(present, expected) << "no copy or work file is left";

  TtqlBase& db = Open(project);
  EXPECT_EQ(db.PrjH()->VersionMajor(), 4);
  EXPECT_EQ(Class(db.PrjH()->ModelClass()->GetTarget())->NameText(), "Model");
}

TEST_F(OldBaseConversion, TheModelSettingsTemplateSeedsTheVisualModelSettings) {
  Project("project.tqb");
  fs::create_directories(dir / "Tmp");
  dir.Write("Tmp/model.ini", "[MODEL]\nshow=plant.v\n");
  ASSERT_TRUE(Convert());
  EXPECT_EQ(TempDir::Read(dir / "plant_em.ini.3.2"), "[MODEL]\nshow=plant.v\n");
  EXPECT_EQ(TempDir::Read(dir / "plant_em.ini"), "[MODEL]\nshow=model.v\n");
  EXPECT_EQ(TempDir::Read(dir / "Tmp/model.ini"), "[MODEL]\nshow=plant.v\n");
}

TEST_F(OldBaseConversion, ABaseOfAnotherVersion4LayoutIsCopiedAndKeptAsOld) {
  // A project of version 4 whose version record is not the current one.
  fs::copy_file(TQ_TEMPLATE_BASE, project);
  {
    std::int32_t h1 = -1, h2 = -1;
    kernel::OpenTQBase(project, h1, h2);
    const std::vector<std::uint8_t> other = V3VersionRecord();
    const TOID id = kernel::GetProjectVerIndex(h1, h2);
    ASSERT_TRUE(
        kernel::WriteTQBObj(h1, h2, id, kinds::BinaryMemo, 0, static_cast<std::uint32_t>(other.size()), other.data()));
    ASSERT_TRUE(kernel::SaveTQBase(h1, h2));
    kernel::CloseTQBase(h1, h2);
  }
  const std::string original = TempDir::Read(project);
  ASSERT_TRUE(Convert());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0], (RecordingNotice::Box{"warning", "Успешное преобразование",
                                                     "Старая копия сохранена с расширением \".old\""}));
  EXPECT_EQ(TempDir::Read(dir / "plant.old"), original);
  EXPECT_FALSE(Open(project).Refused());
}

TEST_F(OldBaseConversion, AFailureLeavesEveryFileAsItWasAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string search;  // the search folders (empty: the installation's Lib)
    std::string reason;  // the start of what the box says after the common text
  };
  const std::vector<Case> cases = {
      {"a truncated base",
       [&] {
         Project("project.tqb");
         fs::resize_file(project, fs::file_size(project) / 3);
       },
       "", "База данных повреждена или не читается"},
      {"a model that cannot be converted: the system library is out of reach", [&] { Project("project.tqb"); },
       "/nonexistent", "Суперкласс класса не найден: Plant"},
      {"no base copier in the installation",
       [&] {
         Project("project.tqb");
         fs::remove(install / "bin/dbcopy.exe");
       },
       "", "не найдена программа преобразования "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter.boxes.clear();
    c.make();
    dir.Write("plant.ini", "[GENERAL]\n");
    dir.Write("plant_em.ini", "a=plant.x\n");
    dir.Write("plant.old", "an old copy of before");
    const auto files = Files(dir.path());
    EXPECT_FALSE(Convert(c.search));
    EXPECT_EQ(Files(dir.path()), files) << "every file as it was, none added";
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, "error");
    EXPECT_EQ(prompter.boxes[0].caption, "Ошибка");
    const std::string common = "Преобразование базы данных проекта не выполнено: ";
    EXPECT_EQ(prompter.boxes[0].text.rfind(common + c.reason, 0), 0u) << prompter.boxes[0].text;
    if (!fs::exists(install / "bin/dbcopy.exe")) fs::create_symlink(TQ_DBCOPY_PROGRAM, install / "bin/dbcopy.exe");
  }
}

// The copier killed at various moments: the old base is never touched and stays openable; the new
// base is the empty base it was, or the complete copy; the work file the copier left is removed by
// the next run.
TEST_F(OldBaseConversion, TheCopierKilledMidwayLeavesTheOldBaseUntouched) {
  WriteV3ChainBase(project, Lib(), 300);
  const std::string original = TempDir::Read(project);
  const std::string empty = TempDir::Read(TQ_TEMPLATE_BASE);
  int killedMidway = 0;
  for (int delayMs : {-1, 0, 20, 60, 150}) {
    SCOPED_TRACE(delayMs);
    FreshCopy();
    ProcessHandle copier = ProcessHandle::Spawn({TQ_DBCOPY_PROGRAM, "/1" + project, "/2" + copy, "/H", "/M"});
    ASSERT_TRUE(copier.Started());
    if (delayMs < 0) {
      // As soon as the copier writes its result.
      for (int i = 0; i < 20000 && !fs::exists(CopierWorkFile(copy)) && copier.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    copier.Terminate();
    const int code = copier.Wait();
    if (code == 128 + SIGKILL) ++killedMidway;
    EXPECT_EQ(TempDir::Read(project), original) << "the old base, byte for byte";
    const std::string now = TempDir::Read(copy);
    if (code == 128 + SIGKILL) {
      EXPECT_EQ(now, empty) << "the new base is the empty base until the copy is complete";
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_FALSE(Open(copy).Refused());
      base->CloseBase(false);
    }
    // The old base opens and reads as before.
    std::int32_t h1 = -1, h2 = -1;
    kernel::OpenTQBase(project, h1, h2);
    EXPECT_GE(h1, 0);
    if (h1 >= 0) {
      EXPECT_GT(kernel::ListTQBObjIds(h1, h2).size(), 1000u);
      kernel::CloseTQBase(h1, h2);
    }
    EXPECT_EQ(TempDir::Read(project), original) << "opening it changed nothing either";
  }
  EXPECT_GT(killedMidway, 0);
  // A run after a killed one completes, whatever the killed one left beside the copy.
  FreshCopy();
  dir.Write("plant_xxx.tqb.part", "a work file cut short");
  dir.Write("plant_xxx.tqb.part-journal", std::string(4096, '\x5a'));
  EXPECT_EQ(CopyOldBase(project, copy).outcome, CopyOutcome::Done);
  EXPECT_FALSE(fs::exists(CopierWorkFile(copy)));
  EXPECT_FALSE(fs::exists(CopierWorkFile(copy) + "-journal"));
  EXPECT_EQ(IntegrityOf(copy), "ok");
  EXPECT_EQ(Open(copy).CL()->Count(), 300);
}

TEST_F(OldBaseConversion, AConversionWhoseCopierIsKilledFailsCleanly) {
  WriteV3ChainBase(project, Lib(), 300);
  const auto files = Files(dir.path());
  for (int attempt = 0; attempt < 5; ++attempt) {
    prompter.boxes.clear();
    std::atomic<bool> done{false};
    bool converted = true;
    std::thread manager([&] {
      converted = Convert();
      done = true;
    });
    int pid = 0;
    while (!done && !(fs::exists(CopierWorkFile(copy)) && (pid = ChildWith("/2" + copy)) != 0))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (pid != 0) ::kill(pid, SIGKILL);
    manager.join();
    if (converted) {
      // Too late: the copy had completed. Start again from the old base.
      fs::remove(project);
      fs::rename(project + ".3.2", project);
      continue;
    }
    EXPECT_EQ(Files(dir.path()), files) << "the project's files as they were, nothing left behind";
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_NE(prompter.boxes[0].text.find("завершилась с кодом 137"), std::string::npos) << prompter.boxes[0].text;
    return;
  }
  ADD_FAILURE() << "the copier was never caught before it completed";
}

TEST(IniValues, IdentifiersOfTheValuesAreReplaced) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"a=plant", "a=model"},
      {"a=plant.x+plant_2*plant\n", "a=model.x+plant_2*model\n"},
      {"plant=plant\r\n", "plant=model\r\n"},
      {"[plant]\nno value here plant\n", "[plant]\nno value here plant\n"},
      {"a=Plant plants xplant плант", "a=Plant plants xplant плант"},
      {"a=\"plant\"", "a=\"model\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceIdentifierInValues(c.text, "plant", "model"), c.expected) << c.text;
}

}  // namespace
}  // namespace tq::testing
