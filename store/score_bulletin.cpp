#include "store/score_bulletin.h"

#include <algorithm>

#include "base/bounded_read.h"
#include "base/text.h"

namespace {

constexpr const char* kHeading[] = {
    "                                  SANDREAVERS",
    "                            IT'S KILL OR BE KILLED!",
    "",
    "",
    nullptr,  // the title
    "                                                              Total",
    "Name                    Gold           Name                   Kills",
};

// Builds lines as a printer with tab stops does.
class TabbedText {
 public:
  // Blanks up to `column` (from 1); a stop the line has already passed
  // starts a new line and moves to the stop there.
  void Tab(size_t column) {
    if (Column() > column) EndLine();
    text_.append(column - Column(), ' ');
  }
  void Add(const std::string& text) { text_ += text; }
  void EndLine() {
    text_ += "\r\n";
    lineStart_ = text_.size();
  }
  const std::string& Text() const { return text_; }

 private:
  size_t Column() const { return text_.size() - lineStart_ + 1; }
  std::string text_;
  size_t lineStart_ = 0;
};

}  // namespace

std::string ScoreBulletin(const TopLists& lists, std::string_view title) {
  TabbedText out;
  for (const char* line : kHeading) {
    if (line)
      out.Add(line);
    else
      out.Add(
          std::string(37 - std::min<size_t>(37, (std::max<size_t>(title.size(), 7) - 7) / 2), ' ') +
          std::string(title));
    out.EndLine();
  }
  out.Add(std::string(72, '-'));
  out.EndLine();
  for (size_t i = 0; i < lists.gold.size() && !lists.gold[i].name.empty(); ++i) {
    out.Add(lists.gold[i].name);
    out.Tab(25);
    out.Add(NumText(lists.gold[i].value));
    out.Tab(40);
    out.Add(lists.kills[i].name);
    out.Tab(67);
    out.Add(NumText(lists.kills[i].value));
    out.EndLine();
  }
  return out.Text();
}

// Most saves leave the top ten as it was: the bulletin is then left as it
// stands rather than written and flushed again. One that cannot be read,
// or reads otherwise (a crash's leftover, a sysop's edit), is rewritten.
void WriteScoreBulletin(FileReplacement& files, const std::filesystem::path& file,
                        const TopLists& lists) {
  const std::string text = ScoreBulletin(lists);
  const BoundedRead stored = ReadBoundedFile(file, text.size());
  if (stored.outcome != BoundedRead::kRead || stored.bytes != text) files.Add(file, text);
}
