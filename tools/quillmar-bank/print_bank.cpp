#include "print_bank.h"

#include <algorithm>

#include "data/question_bank.h"
#include "pc/cp437.h"

namespace tools::bank {
namespace {

constexpr std::string_view kLetters = "ABCD";
constexpr std::size_t kTextWidth = 78;

std::string_view TrimEnd(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// The question as a player reads it, the three lines as one text.
std::string QuestionText(const data::QuestionRecord& r) {
  std::string joined;
  for (const std::string& line : r.lines) {
    std::string_view text = TrimEnd(line);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    if (!joined.empty()) joined += ' ';
    joined += text.substr(first);
  }
  return PrintableText(pc::Cp437ToUtf8(joined));
}

std::string AnswerText(const data::QuestionRecord& r, std::size_t a) {
  std::string_view text = TrimEnd(r.answers[a]);
  const std::size_t first = text.find_first_not_of(' ');
  return PrintableText(pc::Cp437ToUtf8(first == std::string_view::npos ? "" : text.substr(first)));
}

// Characters, not bytes, for lining up text.
std::size_t Width(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Words wrapped to `width` characters, each line after `indent`.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t first_used = 0) {
  std::string out;
  std::size_t used = first_used;
  const std::size_t width = kTextWidth;
  std::size_t i = 0;
  bool line_empty = true;
  while (i < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', i);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    i = end;
    if (!line_empty && used + 1 + Width(word) > width) {
      out += '\n';
      out.append(indent, ' ');
      used = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++used;
    }
    out += word;
    used += Width(word);
    line_empty = false;
  }
  return out;
}

std::string HostText(const std::vector<ParsedQuestion>& questions,
                     const std::vector<QuestionNotes>& notes, std::string_view title) {
  std::string out = PrintableText(title) + ": the host's sheet, " +
                    std::to_string(questions.size()) +
                    (questions.size() == 1 ? " question" : " questions") +
                    "; the right answer is marked with \"*\".\n";
  for (std::size_t n = 0; n < questions.size(); ++n) {
    const data::QuestionRecord& r = questions[n].record;
    const std::string number = std::to_string(n + 1) + ". ";
    out += "\n" + number + Wrapped(QuestionText(r), number.size(), number.size()) + "\n";
    const std::size_t right = kLetters.find(r.letter);
    for (std::size_t a = 0; a < 4; ++a) {
      out += std::string(a == right ? "   * " : "     ") + kLetters[a] + "  " + AnswerText(r, a) +
             "\n";
    }
    if (right == std::string_view::npos) out += "     (no answer is marked right)\n";
    if (n < notes.size()) {
      const QuestionNotes& note = notes[n];
      if (!note.fact.empty())
        out += "     Fact: " + Wrapped(PrintableText(note.fact), 11, 11) + "\n";
      std::string about;
      if (!note.level.empty()) about += "Level " + PrintableText(note.level);
      if (!note.topic.empty()) about += (about.empty() ? "" : "; ") + PrintableText(note.topic);
      if (!note.source.empty())
        about += (about.empty() ? "Source: " : "; source: ") + PrintableText(note.source);
      if (!about.empty()) out += "     " + Wrapped(about, 5, 5) + "\n";
    }
  }
  return out;
}

std::string PlayersText(std::size_t count, std::string_view title) {
  std::string out = PrintableText(title) + ": answer sheet\n\n";
  out +=
      "Name: ______________________________   Score: ______ of " + std::to_string(count) + "\n\n";
  out += "Tick one letter for each question.\n\n";
  // Three questions a line, in order along the line, so that every printed page holds questions
  // that follow each other.
  constexpr std::size_t kColumns = 3;
  const std::size_t rows = (count + kColumns - 1) / kColumns;
  const std::size_t digits = std::to_string(std::max<std::size_t>(count, 1)).size();
  for (std::size_t row = 0; row < rows; ++row) {
    std::string line;
    for (std::size_t c = 0; c < kColumns; ++c) {
      const std::size_t n = row * kColumns + c;
      if (n >= count) break;
      std::string number = std::to_string(n + 1);
      number.insert(0, digits - number.size(), ' ');
      if (c > 0) line += "   ";
      line += number + ". [ ]A [ ]B [ ]C [ ]D";
    }
    out += line + "\n";
  }
  return out;
}

constexpr std::string_view kStyle =
    "body{font-family:Georgia,'DejaVu Serif',serif;color:#000;background:#fff;margin:2em;"
    "line-height:1.35}\n"
    "h1{font-size:1.4em;margin:0 0 .3em}\n"
    "p.note{margin:0 0 1.2em}\n"
    "ol.questions{padding-left:2.2em}\n"
    "ol.questions>li{margin:0 0 1em;break-inside:avoid;page-break-inside:avoid}\n"
    "ol.answers{list-style:upper-alpha;margin:.3em 0;padding-left:1.8em}\n"
    "li.right{font-weight:bold}\n"
    "li.right::after{content:\"  \\2190  right\";font-weight:normal;font-style:italic}\n"
    ".fact,.about{margin:.2em 0 0;font-size:.9em}\n"
    ".about{color:#444}\n"
    ".name{margin:1em 0 1.5em;font-size:1.1em}\n"
    "table.grid{border-collapse:collapse;width:100%}\n"
    "table.grid td{padding:.25em .4em;border-bottom:1px solid #bbb;white-space:nowrap}\n"
    "table.grid td.n{text-align:right;font-weight:bold;width:3em}\n"
    "table.grid td.gap{width:2em;border-bottom:none}\n"
    ".box{display:inline-block;width:.9em;height:.9em;border:1px solid #000;"
    "vertical-align:middle;margin:0 .2em 0 .6em}\n"
    "@page{margin:15mm}\n"
    "@media print{body{margin:0}tr{break-inside:avoid;page-break-inside:avoid}}\n";

std::string HtmlPage(std::string_view title, std::string_view body) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<title>" + EscapeHtml(PrintableText(title)) + "</title>\n<style>\n";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
  out += body;
  out += "</body>\n</html>\n";
  return out;
}

std::string HostHtml(const std::vector<ParsedQuestion>& questions,
                     const std::vector<QuestionNotes>& notes, std::string_view title) {
  std::string body = "<h1>" + EscapeHtml(PrintableText(title)) + ": the host's sheet</h1>\n";
  body += "<p class=\"note\">" + std::to_string(questions.size()) +
          (questions.size() == 1 ? " question" : " questions") +
          "; the right answer is in bold.</p>\n<ol class=\"questions\">\n";
  for (std::size_t n = 0; n < questions.size(); ++n) {
    const data::QuestionRecord& r = questions[n].record;
    body +=
        "<li><div class=\"q\">" + EscapeHtml(QuestionText(r)) + "</div>\n<ol class=\"answers\">";
    const std::size_t right = kLetters.find(r.letter);
    for (std::size_t a = 0; a < 4; ++a) {
      body += std::string(a == right ? "<li class=\"right\">" : "<li>") +
              EscapeHtml(AnswerText(r, a)) + "</li>";
    }
    body += "</ol>\n";
    if (right == std::string_view::npos)
      body += "<p class=\"about\">No answer is marked right.</p>\n";
    if (n < notes.size()) {
      const QuestionNotes& note = notes[n];
      if (!note.fact.empty()) {
        body += "<p class=\"fact\">Fact: " + EscapeHtml(PrintableText(note.fact)) + "</p>\n";
      }
      std::string about;
      if (!note.level.empty()) about += "Level " + EscapeHtml(PrintableText(note.level));
      if (!note.topic.empty())
        about += (about.empty() ? "" : "; ") + EscapeHtml(PrintableText(note.topic));
      if (!note.source.empty()) {
        about +=
            (about.empty() ? "Source: " : "; source: ") + EscapeHtml(PrintableText(note.source));
      }
      if (!about.empty()) body += "<p class=\"about\">" + about + "</p>\n";
    }
    body += "</li>\n";
  }
  body += "</ol>\n";
  return HtmlPage(title, body);
}

std::string PlayersHtml(std::size_t count, std::string_view title) {
  std::string body = "<h1>" + EscapeHtml(PrintableText(title)) + ": answer sheet</h1>\n";
  body += "<p class=\"name\">Name: ______________________________ &nbsp; Score: ______ of " +
          std::to_string(count) +
          "</p>\n<p class=\"note\">Tick one letter for each question.</p>\n";
  constexpr std::size_t kColumns = 2;
  const std::size_t rows = (count + kColumns - 1) / kColumns;
  body += "<table class=\"grid\">\n";
  for (std::size_t row = 0; row < rows; ++row) {
    body += "<tr>";
    for (std::size_t c = 0; c < kColumns; ++c) {
      const std::size_t n = row * kColumns + c;
      if (c > 0) body += "<td class=\"gap\"></td>";
      if (n >= count) {
        body += "<td class=\"n\"></td><td></td>";
        continue;
      }
      body += "<td class=\"n\">" + std::to_string(n + 1) + "</td><td>";
      for (const char letter : kLetters) {
        body += std::string("<span class=\"box\"></span>") + letter;
      }
      body += "</td>";
    }
    body += "</tr>\n";
  }
  body += "</table>\n";
  return HtmlPage(title, body);
}

}  // namespace

std::string PrintableText(std::string_view utf8) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\n') || b == 0x7F) {
        out += kReplacement;
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    const auto decoded = pc::DecodeUtf8(utf8.substr(i));
    if (!decoded || decoded->code_point < 0xA0) {  // not UTF-8, or a C1 control
      out += kReplacement;
      ++i;
      continue;
    }
    out.append(utf8.substr(i, decoded->length));
    i += decoded->length;
  }
  return out;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string PrintSheet(const std::vector<ParsedQuestion>& questions,
                       const std::vector<QuestionNotes>& notes, std::string_view title, Sheet sheet,
                       SheetFormat format) {
  if (sheet == Sheet::kPlayers) {
    return format == SheetFormat::kHtml ? PlayersHtml(questions.size(), title)
                                        : PlayersText(questions.size(), title);
  }
  return format == SheetFormat::kHtml ? HostHtml(questions, notes, title)
                                      : HostText(questions, notes, title);
}

}  // namespace tools::bank
