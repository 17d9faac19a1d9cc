/*
 * Shows a help topic as an HTML page from a folder named after the help file without its
 * extension. Requests for contents, a topic or a keyword share one method, which tells the person
 * when the page is missing or cannot be opened.
 */
#include <tq/platform/help_service.h>

#include <filesystem>

namespace tq {

// "doc/a.hlp" with topic "index" gives "doc/a/index.html".
std::string HelpPagePath(const std::string& helpFile, const std::string& topic) {
  std::filesystem::path folder(helpFile);
  folder.replace_extension();
  return (folder / (topic + ".html")).string();
}

void PageHelpService::Show(const std::string& helpFile, const std::string& topic) {
  const std::string page = HelpPagePath(helpFile, topic);
  std::error_code ec;
  if (std::filesystem::is_regular_file(page, ec) && opener_.Open(page)) return;
  prompter_.Information("Справка", "Раздел справки " + topic + " не установлен: " + page);
}

void PageHelpService::ShowContents(const std::string& helpFile) { Show(helpFile, "index"); }

void PageHelpService::ShowTopic(const std::string& helpFile, const std::string& topic) { Show(helpFile, topic); }

void PageHelpService::JumpTopic(const std::string& helpFile, const std::string& keyword) { Show(helpFile, keyword); }

}  // namespace tq
