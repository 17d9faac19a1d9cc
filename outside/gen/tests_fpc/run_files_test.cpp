// The files a model program writes and where: the plot decoded and looked at pixel by pixel, the
// folder and name rules, several runs with their seeds and suffixes, the log, and the switches that
// end the program before it writes anything.
#include <cstdlib>
#include <filesystem>
#include <set>

#include <tq/pascal/tool_run.h>

#ifdef TQ_HAVE_QT_GUI
#include <QImage>
#endif

#include "reference_models.h"
#include "simulation.h"

namespace tq::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// An environment variable set for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (value) setenv(name, value, 1);
  }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

class RunFiles : public SimulationTest {
 protected:
  // model.exe with argv after the program, started in folder; its exit code.
  int RunIn(const std::string& folder, std::vector<std::string> args) {
    args.insert(args.begin(), ModelFile("model.exe"));
    const pascal::ToolRun run = pascal::RunTool(args, folder, dir / "run.txt");
    EXPECT_TRUE(run.started);
    return run.exitCode;
  }
};

#ifdef TQ_HAVE_QT_GUI
struct Rgb {
  int r, g, b;
};

// The pixels of exactly that colour, and the columns that hold at least one of them.
std::pair<int, int> CountColour(const QImage& image, Rgb c, int fromRow = 0) {
  int pixels = 0;
  std::set<int> columns;
  for (int y = fromRow; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) == c.r && qGreen(p) == c.g && qBlue(p) == c.b) {
        ++pixels;
        columns.insert(x);
      }
    }
  return {pixels, static_cast<int>(columns.size())};
}

struct PlotCase {
  const char* name;
  const char* fontFile;  // TQRT_PLOT_FONT (nullptr: the default font)
  const char* font;      // what the log says of the font
  int width, height;
};

void PrintTo(const PlotCase& c, std::ostream* os) { *os << c.name; }

class BallPlot : public RunFiles, public ::testing::WithParamInterface<PlotCase> {};

// The ball until just before its events accumulate: both curves in their colours, a mark on the time
// axis for each bounce, the size the settings ask; saved under the build folder to be looked at.
TEST_P(BallPlot, ShowsTheCurvesAndTheBounces) {
  const PlotCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Compile("ball"));
  ASSERT_TRUE(Build());
  ScopedEnv font("TQRT_PLOT_FONT", c.fontFile);
  ASSERT_EQ(Run({"[MODEL]", "StopTime=12", "[PLOT]", "Var1=h", "Var2=v", "Width=" + std::to_string(c.width),
                 "Height=" + std::to_string(c.height)}),
            0);
  const std::string log = TempDir::Read(dir / "project_model.log");
  EXPECT_NE(log.find("project_plot.png (шрифт: " + std::string(c.font)), std::string::npos) << log;
  const QImage image(QString::fromStdString(dir / "project_plot.png"));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), c.width);
  EXPECT_EQ(image.height(), c.height);
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_GT(ink, image.width() * image.height() / 50);
  EXPECT_LT(ink, image.width() * image.height() / 3);
  // h and v in the first two colours, drawn across most of the width
  for (const Rgb colour : {Rgb{0x00, 0x72, 0xB2}, Rgb{0xD5, 0x5E, 0x00}}) {
    const auto [pixels, columns] = CountColour(image, colour);
    EXPECT_GT(columns, c.width / 2) << colour.r;
  }
  // the bounces up to t = 12 (the first at 1.43, then shorter and shorter) as marks below the axis
  int bounces = 0;
  for (const std::string& line : {TempDir::Read(dir / "project_events.csv")})
    for (std::size_t at = line.find(",Bounce,"); at != std::string::npos; at = line.find(",Bounce,", at + 1)) ++bounces;
  ASSERT_GT(bounces, 5);
  const auto [markPixels, markColumns] = CountColour(image, {200, 0, 0}, c.height / 2);
  EXPECT_GE(markColumns, 5);
  EXPECT_GE(markPixels, 5 * 5);
  fs::create_directories(TQ_PLOT_OUT_DIR);
  fs::copy_file(dir / "project_plot.png", std::string(TQ_PLOT_OUT_DIR) + "/ball_" + c.name + ".png",
                fs::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(Fonts, BallPlot,
                         ::testing::Values(PlotCase{"freetype", nullptr, "FreeType", 900, 560},
                                           PlotCase{"builtin", "/nonexistent/font.ttf", "встроенный", 640, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

// Without -P the files are "model_*" in the current folder; [OUTPUT] Folder sends them elsewhere (a
// folder that is not there is a settings error); Plot=0, Events=0 and Results=0 leave out their
// files.
TEST_F(RunFiles, FolderAndNamesFollowTheSettings) {
  BuildRC(*build);
  ASSERT_TRUE(Build());
  const std::string work = dir / "work";
  fs::create_directories(work);
  dir.Write("Tmp/model.ini", "[MODEL]\nStopTime=1\n");
  ASSERT_EQ(RunIn(work, {}), 0);
  EXPECT_EQ(FilesIn(work),
            (std::set<std::string>{"model_events.csv", "model_model.log", "model_plot.png", "model_results.csv"}));
  const std::string out = dir / "out";
  fs::create_directories(out);
  dir.Write("project_em.ini", "[MODEL]\nStopTime=1\n[OUTPUT]\nFolder=" + out + "\nEvents=0\nPlot=0\n");
  ASSERT_EQ(RunIn(work, {"-P", path}), 0);
  EXPECT_EQ(FilesIn(out), (std::set<std::string>{"project_model.log", "project_results.csv"}));
  EXPECT_FALSE(fs::exists(dir / "project_results.csv"));
  // the project file's folder when the settings name none
  dir.Write("project_em.ini", "[MODEL]\nStopTime=1\n[OUTPUT]\nResults=0\n");
  ASSERT_EQ(RunIn(work, {"-P", path}), 0);
  EXPECT_TRUE(fs::exists(dir / "project_plot.png"));
  EXPECT_FALSE(fs::exists(dir / "project_results.csv"));
  // a folder that does not exist is a settings error, and nothing is written
  fs::remove(dir / "project_plot.png");
  fs::remove(dir / "project_model.log");
  dir.Write("project_em.ini", "[OUTPUT]\nFolder=" + (dir / "missing") + "\n");
  EXPECT_EQ(RunIn(work, {"-P", path}), 2);
  EXPECT_NE(TempDir::Read(dir / "run.txt").find("Folder=" + (dir / "missing")), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_FALSE(fs::exists(dir / "project_model.log"));
}

// -N 3: three sets of files, the second and third with "_2" and "_3" and the seeds 2 and 3, each the
// same as a single run with that seed.
TEST_F(RunFiles, SeveralRunsTakeTheirSeedsAndSuffixes) {
  ASSERT_NO_FATAL_FAILURE(Compile("coin"));
  ASSERT_TRUE(Build());
  const std::vector<std::string> settings = {"[MODEL]", "StopTime=20", "OutputStep=1"};
  ASSERT_EQ(Run(settings, {"-N", "3"}), 0);
  const std::set<std::string> files = FilesIn(dir.path());
  for (const char* suffix : {"", "_2", "_3"})
    for (const char* kind : {"_results.csv", "_events.csv", "_plot.png", "_model.log"})
      EXPECT_TRUE(files.count(std::string("project") + suffix + kind)) << suffix << kind;
  EXPECT_FALSE(files.count("project_4_results.csv"));
  std::vector<std::string> results;
  for (const char* suffix : {"", "_2", "_3"})
    results.push_back(TempDir::Read(dir / ("project" + std::string(suffix) + "_results.csv")));
  EXPECT_NE(results[0], results[1]);
  EXPECT_NE(results[1], results[2]);
  EXPECT_NE(TempDir::Read(dir / "project_3_model.log").find("Seed=3"), std::string::npos);
  for (int seed = 1; seed <= 3; ++seed) {
    std::vector<std::string> single = settings;
    single.push_back("Seed=" + std::to_string(seed));
    ASSERT_EQ(Run(single, {"-N", "1"}), 0);
    EXPECT_EQ(TempDir::Read(ResultsPath()), results[static_cast<std::size_t>(seed - 1)]) << seed;
  }
}

// The log of a run that fails holds the settings used, the error and the statistics up to the
// failure; the files written up to it are complete, the plot included.
TEST_F(RunFiles, LogTellsSettingsStatisticsAndError) {
  ASSERT_NO_FATAL_FAILURE(Compile("diverge"));
  ASSERT_TRUE(Build());
  ASSERT_EQ(Run({"[MODEL]", "StopTime=2", "OutputStep=0.1", "Solver=dopri5", "Seed=5"}), 1);
  const std::string log = TempDir::Read(dir / "project_model.log");
  for (const char* line : {"StopTime=2 OutputStep=0.1", "Solver=dopri5", "Seed=5",
                           "Ошибка: ", "Шаги: ", "Правые части: ", "Время счёта: "})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  const Results r = ReadRun();
  ASSERT_FALSE(r.rows.empty());
  // x' = x*x from 1 leaves at t = 1
  EXPECT_GE(r.rows.back()[0], 0.9);
  EXPECT_LE(r.rows.back()[0], 1.0001);
  EXPECT_TRUE(fs::exists(dir / "project_plot.png"));
}

// /R+ ends the program at once and writes nothing; a switch the program does not know is a settings
// error, status 2, again with nothing written.
TEST_F(RunFiles, SwitchesThatEndBeforeTheRun) {
  BuildRC(*build);
  ASSERT_TRUE(Build());
  const std::string work = dir / "work";
  fs::create_directories(work);
  dir.Write("project_em.ini", "[MODEL]\nStopTime=1\n");
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  for (const Case& c : {Case{{"/R+"}, 0}, Case{{"/R+", "-P", path}, 0}, Case{{"-X", "1"}, 2},
                        Case{{"-P", path, "-Q"}, 2}, Case{{"-N", "0", "-P", path}, 2}, Case{{"-N", "x"}, 2}}) {
    const std::set<std::string> before = FilesIn(dir.path());
    EXPECT_EQ(RunIn(work, c.args), c.code) << c.args[0];
    EXPECT_TRUE(FilesIn(work).empty()) << c.args[0];
    std::set<std::string> after = FilesIn(dir.path());
    after.erase("run.txt");
    std::set<std::string> was = before;
    was.erase("run.txt");
    EXPECT_EQ(after, was) << c.args[0];
  }
}

}  // namespace
}  // namespace tq::testing
