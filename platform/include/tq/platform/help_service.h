#pragma once
// Help. The help files the Parts name ("Help/ide.hlp" of the installation and the like) are folders
// of pages here: the help file's path without its extension is the folder, a topic ("HELPID_...")
// or keyword is a page "<topic>.html" in it, the contents are "index.html". A page that is not
// installed is named in an information box instead.
#include <string>

#include <tq/platform/shell_opener.h>
#include <tq/platform/ui_prompter.h>

namespace tq {

class HelpService {
 public:
  virtual ~HelpService() = default;
  virtual void ShowContents(const std::string& helpFile) = 0;
  virtual void ShowTopic(const std::string& helpFile, const std::string& topic) = 0;
  // The page of a keyword (an element's name, upper-cased by the caller).
  virtual void JumpTopic(const std::string& helpFile, const std::string& keyword) = 0;
};

// The page of a help file's topic; "index" gives the contents.
std::string HelpPagePath(const std::string& helpFile, const std::string& topic);

class PageHelpService : public HelpService {
 public:
  PageHelpService(ShellOpener& opener, UiPrompter& prompter) : opener_(opener), prompter_(prompter) {}
  void ShowContents(const std::string& helpFile) override;
  void ShowTopic(const std::string& helpFile, const std::string& topic) override;
  void JumpTopic(const std::string& helpFile, const std::string& keyword) override;

 private:
  void Show(const std::string& helpFile, const std::string& topic);
  ShellOpener& opener_;
  UiPrompter& prompter_;
};

}  // namespace tq
