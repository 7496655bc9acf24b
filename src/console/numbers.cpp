// Numbers through masks. The layout (where every character of a masked number goes) is worked out
// apart from the storing into video memory, so that it can be checked and fuzzed on its own; the
// two Console operations only print or store what the layout gives.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "console/console.h"

namespace console {
namespace {

// A number as decimal digits: the integer part without leading zeros (empty for a magnitude below
// one) and the fraction digits as written.
struct Decimal {
  bool negative = false;
  std::string integer;
  std::string fraction;
};

// An exponent beyond this only adds zeros that land off the screen or get rounded away.
constexpr int kExponentLimit = 4096;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads the text of the number-to-text conversion: a blank or "-", digits, an optional point and
// fraction digits, and an optional "D" or "E" exponent. A text that starts straight with a digit
// is read as a positive number rather than losing its first digit.
Decimal ReadNumberText(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == ' ' || text[i] == '-' || text[i] == '+')) {
    d.negative = text[i] == '-';
    ++i;
  }
  while (i < text.size() && IsDigit(text[i])) d.integer += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) d.fraction += text[i++];
  }
  int exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'D' || text[i] == 'e' || text[i] == 'd')) {
    ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    while (i < text.size() && IsDigit(text[i])) {
      exponent = std::min(exponent * 10 + (text[i++] - '0'), kExponentLimit);
    }
    if (minus) exponent = -exponent;
  }
  if (exponent != 0) {
    // Move the point: the digits stay, the integer part grows or shrinks, zeros fill the gap.
    const std::string digits = d.integer + d.fraction;
    const auto point = static_cast<std::ptrdiff_t>(d.integer.size()) + exponent;
    if (point <= 0) {
      d.integer.clear();
      d.fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= static_cast<std::ptrdiff_t>(digits.size())) {
      d.integer = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
      d.fraction.clear();
    } else {
      d.integer = digits.substr(0, static_cast<std::size_t>(point));
      d.fraction = digits.substr(static_cast<std::size_t>(point));
    }
  }
  d.integer.erase(0, std::min(d.integer.find_first_not_of('0'), d.integer.size()));
  return d;
}

// Keeps `places` fraction digits, rounding the magnitude up on a first dropped digit of 5 or more;
// the carry runs through trailing 9s and may add a digit in front.
void RoundTo(Decimal& d, std::size_t places) {
  if (d.fraction.size() > places) {
    const bool up = d.fraction[places] >= '5';
    d.fraction.resize(places);
    bool carry = up;
    auto add_carry = [&carry](std::string& digits) {
      for (auto it = digits.rbegin(); carry && it != digits.rend(); ++it) {
        if (*it == '9') {
          *it = '0';
        } else {
          ++*it;
          carry = false;
        }
      }
    };
    add_carry(d.fraction);
    add_carry(d.integer);
    if (carry) d.integer.insert(d.integer.begin(), '1');
  }
  d.fraction.resize(places, '0');
}

// The numeric field of a mask.
struct Field {
  std::size_t first = 0;  // index of its first position in the mask
  std::size_t end = 0;    // one past its last
  bool point = false;
  std::size_t decimals = 0;
  bool grouping = false;
  bool integer_room = false;  // there are digit positions before the point
  bool dollar = false;
  bool star_fill = false;
  bool plus = false;
};

// `money_marks` turns on FormatAt's field starters "$$" and "**" and the "+" before a field;
// PrintUsing knows only "#", "," and ".". A second "." ends the field, like any other character
// that is not "#" or ",".
std::optional<Field> FindField(std::string_view mask, bool money_marks) {
  auto pair_at = [mask](std::size_t k, char c) {
    return k + 1 < mask.size() && mask[k] == c && mask[k + 1] == c;
  };
  std::size_t i = 0;
  while (i < mask.size() && mask[i] != '#' && mask[i] != '.' &&
         !(money_marks && (pair_at(i, '$') || pair_at(i, '*')))) {
    ++i;
  }
  if (i == mask.size()) return std::nullopt;
  Field f;
  f.first = i;
  if (money_marks && i > 0 && mask[i - 1] == '+') {
    f.plus = true;
    f.first = i - 1;
  }
  if (money_marks && pair_at(i, '$')) {
    f.dollar = f.integer_room = true;
    i += 2;
  } else if (money_marks && pair_at(i, '*')) {
    f.star_fill = f.integer_room = true;
    i += 2;
    if (i < mask.size() && mask[i] == '$') {
      f.dollar = true;
      ++i;
    }
  }
  int commas = 0;
  for (; i < mask.size(); ++i) {
    const char c = mask[i];
    if (c == '#') {
      if (f.point) {
        ++f.decimals;
      } else {
        f.integer_room = true;
      }
    } else if (c == ',') {
      ++commas;
    } else if (c == '.' && !f.point) {
      f.point = true;
    } else {
      break;
    }
  }
  f.end = i;
  f.grouping = commas == 1;  // two or more commas switch grouping off altogether
  return f;
}

// The number as it stands in its field, left to right, without the fill: the sign, the "$", the
// integer digits with their separators, the point and the decimal places.
std::string FieldText(Decimal d, const Field& f) {
  RoundTo(d, f.decimals);
  std::string integer = d.integer;
  if (integer.empty() && f.integer_room) integer = "0";
  std::string out;
  if (d.negative) {
    out += '-';
  } else if (f.plus) {
    out += '+';
  }
  if (f.dollar) out += '$';
  for (std::size_t k = 0; k < integer.size(); ++k) {
    if (f.grouping && k > 0 && (integer.size() - k) % 3 == 0) out += ',';
    out += integer[k];
  }
  if (f.point) out += '.' + d.fraction;
  return out;
}

}  // namespace

std::string NumberText(double value) {
  // The game's numbers are single-precision: seven significant digits, plain digits while seven
  // suffice, else a mantissa and an "E" exponent.
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (std::isnan(value)) value = 0;
  value = std::clamp(value, -kLargest, kLargest);
  const double single = static_cast<float>(value);
  if (single == 0) return " 0";
  // Whole numbers of up to seven digits (every score) are their plain digits.
  if (std::fabs(single) < 1e7 && single == std::floor(single)) {
    char digits[16];
    digits[0] = single < 0 ? '-' : ' ';
    const auto end = std::to_chars(digits + 1, std::end(digits),
                                   static_cast<long>(std::fabs(single))).ptr;
    return std::string(digits, end);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6e", std::fabs(single));  // d.dddddde+XX
  std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, 6);
  const int exponent = std::atoi(buffer + 9);
  digits.erase(digits.find_last_not_of('0') + 1);
  const int count = static_cast<int>(digits.size());
  const int plain_digits = exponent >= 0 ? std::max(exponent + 1, count) : count - exponent - 1;

  std::string out = value < 0 ? "-" : " ";
  if (plain_digits <= 7) {
    if (exponent >= 0) {
      const auto whole = static_cast<std::size_t>(exponent + 1);
      out += digits.substr(0, whole);
      if (digits.size() < whole) out.append(whole - digits.size(), '0');
      if (digits.size() > whole) out += '.' + digits.substr(whole);
    } else {
      out += '.' + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
  } else {
    out += digits[0];
    if (count > 1) out += '.' + digits.substr(1);
    std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += buffer;
  }
  return out;
}

std::string FormatUsing(std::string_view mask, double value) {
  const std::optional<Field> field = FindField(mask, false);
  if (!field) return {};
  std::string number = FieldText(ReadNumberText(NumberText(value)), *field);
  const std::size_t width = field->end - field->first;
  if (number.size() < width) {
    number.insert(0, width - number.size(), ' ');
  } else if (number.size() > width) {
    number.insert(0, 1, '%');  // too wide: shown whole, and marked
  }
  return std::string(mask.substr(0, field->first)) + number + std::string(mask.substr(field->end));
}

std::vector<MaskedCell> LayOutMaskedNumber(std::string_view number_text, std::string_view mask) {
  const std::optional<Field> field = FindField(mask, true);
  if (!field) return {};
  std::vector<MaskedCell> cells;
  cells.reserve(mask.size() + number_text.size());
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (i < field->first || i >= field->end) cells.push_back({static_cast<int>(i), mask[i], false});
  }
  // Right to left from the field's last position; a number wider than the field simply keeps
  // going over whatever lies to its left.
  const std::string number = FieldText(ReadNumberText(number_text), *field);
  int at = static_cast<int>(field->end) - 1;
  for (auto it = number.rbegin(); it != number.rend(); ++it) cells.push_back({at--, *it, true});
  const char fill = field->star_fill ? '*' : ' ';
  for (; at >= static_cast<int>(field->first); --at) cells.push_back({at, fill, true});
  return cells;
}

void Console::PrintUsing(std::string_view mask, double value) {
  PrintText(FormatUsing(mask, value));
}

void Console::FormatAt(std::string_view number_text, std::string_view mask, int text_attribute,
                       int number_attribute, int page, int row, int column) {
  if (video_.video_segment == 0) DetectMonitor();
  if (page != -1 && page != 0) return;  // this PC has only page 0
  // Cells are consecutive in memory: an overflow at column 1 runs on into the row above, and
  // stops at the screen's first cell.
  const std::int64_t start =
      static_cast<std::int64_t>((row & 0xFF) - 1) * pc::kColumns + ((column & 0xFF) - 1);
  for (const MaskedCell& cell : LayOutMaskedNumber(number_text, mask)) {
    const std::int64_t index = start + cell.offset;
    if (index < 0 || index >= static_cast<std::int64_t>(pc::kCells)) continue;
    const int offset = static_cast<int>(2 * index);
    const int attribute = (cell.in_field ? number_attribute : text_attribute) & 0xFF;
    const auto character = static_cast<std::uint8_t>(cell.character);
    if (attribute == kKeepAttribute) {
      PutVideoByte(offset, character);
    } else {
      PutVideoWord(offset, character, attribute);
    }
  }
}

}  // namespace console
