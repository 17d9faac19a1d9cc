#pragma once
// A project base copied from the template into a private folder, a builder of models in it, and the
// generation into a model folder beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <tq/gen/generator.h>
#include <tq/project/tide_base.h>
#include <tq/testing/model_builder.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {

// The errors of a generation, one a line.
inline std::string ErrorsOf(const gen::GenerateResult& r) {
  std::string text;
  for (const gen::Diagnostic& d : r.errors) text += d.Text() + "\n";
  return text;
}

class GenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(modelDir);
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, path, std::filesystem::copy_options::overwrite_existing);
    db = std::make_unique<TideBase>();
    db->Open(path);
    build = std::make_unique<ModelBuilder>(*db);
  }
  void TearDown() override {
    build.reset();
    if (db && db->IsOpen()) db->CloseBase(false);
  }

  gen::GenerateResult Generate(const gen::GenerateOptions& options = {}) {
    return gen::GenerateFromBase(*db, modelDir, options);
  }
  std::string ModelFile(const std::string& name) const { return modelDir + "/" + name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(ModelFile(name)); }
  std::string Read(const std::string& name) const { return TempDir::Read(ModelFile(name)); }

  TempDir dir{"tq-gen"};
  std::string path = dir / "project.tqb";
  std::string modelDir = dir / "Tmp";
  std::unique_ptr<TideBase> db;
  std::unique_ptr<ModelBuilder> build;
};

}  // namespace tq::testing
