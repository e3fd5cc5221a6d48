/*
 * Turns the text of a description into finished pictures. ReadArt cuts the text into lines,
 * Tokenize cuts a line into words, and Reader::Line sends the words to the handler of that
 * statement. Drawing operations are only stored at first; at 'end' they are evaluated and painted,
 * because their $variables take other values in other cells. Colours and picture names last for
 * the whole text, while variables and stored operations are dropped at the next 'picture'. A
 * problem found on the way is thrown as a Fault, which ReadArt catches and hands to the caller as
 * a line number and a message.
 */
#include "artDesc.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace UiArt {

namespace {

// The quoted flag must travel with the text: "$x" in quotes is plain text and not a variable, and
// "#102030" in quotes is not taken as a colour.
struct Token {
  std::string text;
  bool quoted = false;
};

// Thrown by value from the parsing and drawing steps, so nothing has to pass error codes back up
// to ReadArt.
struct Fault {
  int line;
  std::string message;
};

// Argument kinds: coordinate, size (not negative), colour, text, and the words of a few operations.
enum Kind { kCoord, kSize, kColour, kText, kStyle, kAxis, kDir };

// The position of a kind in args is also the slot where Run keeps the evaluated value, so changing
// the order here means changing the indices in Run as well.
struct Op {
  const char* name;
  std::vector<Kind> args;
  int optional;  // trailing arguments that may be left out
  const char* usage;
};

// A new entry needs a branch with the same name in Run, and may have at most eight arguments, the
// size of Run's arrays. The bevel already uses all eight: style in slot 0, colours in 5 and 6,
// depth in 7.
const Op kOps[] = {
    {"fill", {kColour}, 0, "fill COLOUR"},
    {"rect", {kCoord, kCoord, kSize, kSize, kColour}, 0, "rect X Y W H COLOUR"},
    {"frame", {kCoord, kCoord, kSize, kSize, kColour}, 0, "frame X Y W H COLOUR"},
    {"pixel", {kCoord, kCoord, kColour}, 0, "pixel X Y COLOUR"},
    {"line", {kCoord, kCoord, kCoord, kCoord, kColour}, 0, "line X0 Y0 X1 Y1 COLOUR"},
    {"bevel", {kStyle, kCoord, kCoord, kSize, kSize, kColour, kColour, kSize}, 1,
     "bevel raised|sunken X Y W H LIGHT DARK [DEPTH]"},
    {"gradient", {kAxis, kCoord, kCoord, kSize, kSize, kColour, kColour}, 0,
     "gradient h|v X Y W H FROM TO"},
    {"round", {kCoord, kCoord, kSize, kSize, kSize, kColour}, 0, "round X Y W H R COLOUR"},
    {"roundframe", {kCoord, kCoord, kSize, kSize, kSize, kColour}, 0, "roundframe X Y W H R COLOUR"},
    {"corners", {kCoord, kCoord, kSize, kSize, kSize, kColour}, 0, "corners X Y W H R COLOUR"},
    {"arrow", {kDir, kCoord, kCoord, kSize, kSize, kColour}, 0, "arrow up|down|left|right X Y W H COLOUR"},
    {"check", {kCoord, kCoord, kSize, kSize, kColour}, 0, "check X Y W H COLOUR"},
    {"speckle", {kCoord, kCoord, kSize, kSize, kColour, kSize, kSize}, 0,
     "speckle X Y W H COLOUR PERMILLE SEED"},
    {"text", {kCoord, kCoord, kColour, kText}, 0, "text X Y COLOUR \"TEXT\""},
    {"label", {kCoord, kCoord, kSize, kSize, kColour, kText}, 0, "label X Y W H COLOUR \"TEXT\""},
};

// The result points into the static table, so statements can keep it for as long as they like.
// Null means that the word is not an operation.
const Op* FindOp(const std::string& name) {
  for (const Op& op : kOps)
    if (name == op.name) return &op;
  return nullptr;
}

// One drawing statement of a picture, kept until the picture's end and then run per cell.
struct Statement {
  int line;
  // Not null once the statement is stored; Draw throws before storing one without an operation.
  const Op* op;
  // Kept as written, since a word such as $col has no single value until a cell is being drawn.
  std::vector<Token> args;
  std::set<int> cols, rows;  // empty: every one
  // Copied from m_Strip when the statement is read, so operations before 'strip' run once on the
  // whole picture.
  bool perCell;
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool IsName(const std::string& s) {
  // Names have 1 to 64 characters. The cast below is needed because isalnum is undefined for
  // negative char values.
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

// Splits a line into words and quoted texts; '#' alone or at the start of a word after a blank
// followed by a blank (or the line's end) starts a comment.
std::vector<Token> Tokenize(const std::string& line, int number) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // In "fill #203040 # sky" the first '#' is followed by a digit and stays a colour, while the
    // second is followed by a blank and ends the line. As the first thing on a line, '#' starts a
    // comment whatever follows it.
    if (c == '#' && (out.empty() || i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t'))
      break;
    Token t;
    if (c == '"') {
      // There is no escape character, so a text cannot contain a double quote.
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) throw Fault{number, "text without its closing '\"'"};
      t.text = line.substr(i + 1, close - i - 1);
      t.quoted = true;
      i = close + 1;
    } else {
      // Inside an unquoted word a quotation mark is an ordinary character; it opens a text only
      // where a word would begin.
      const std::size_t stop = line.find_first_of(" \t\r", i);
      t.text = line.substr(i, stop == std::string::npos ? std::string::npos : stop - i);
      i = stop == std::string::npos ? line.size() : stop;
    }
    out.push_back(t);
  }
  return out;
}

bool ParseInt(const std::string& s, long long& v) {
  // Twelve characters fit easily into a long long, so strtoll below cannot overflow. On failure v
  // keeps the value the caller gave it.
  if (s.empty() || s.size() > 12) return false;
  std::size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  // A sign alone, such as "-", is not a number.
  if (i == s.size()) return false;
  for (std::size_t k = i; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  v = std::strtoll(s.c_str(), nullptr, 10);
  return true;
}

// Holds what must be remembered from one line to the next. Lines have to arrive in order, followed
// by one call of Finish; after a Fault the reader is not used again.
class Reader {
 public:
  // Only a reference is kept, so the vector must outlive the reader.
  explicit Reader(std::vector<Picture>& pictures) : m_Pictures(pictures) {}
  void Line(int number, const std::vector<Token>& words);
  void Finish(int lastLine);

 private:
  // The place and size that $col, $row, $w and $h stand for while a statement is evaluated.
  struct Cell {
    int col, row, w, h;
    bool inStrip;  // false for the whole picture, before "strip"
  };
  void Colour(int number, const std::vector<Token>& words);
  void Begin(int number, const std::vector<Token>& words);
  void Strip(int number, const std::vector<Token>& words);
  void Vary(int number, const std::vector<Token>& words, bool perRow);
  void Draw(int number, const std::vector<Token>& words);
  void End();
  void Run(const Statement& s, Painter& painter, const Cell& cell);

  // The result may refer to t, to a stored variable value or to scratch, so scratch must live as
  // long as the result is used.
  const Token& Resolve(int line, const Token& t, const Cell& cell, Token& scratch) const;
  long long Number(int line, const Token& t, const Cell& cell) const;
  Rgb ColourOf(int line, const Token& t, const Cell& cell) const;
  std::string Word(int line, const Token& t, const Cell& cell) const;

  std::vector<Picture>& m_Pictures;
  std::map<std::string, Rgb> m_Colours;
  // Names stay here after 'end', which is how a second picture of the same name is found anywhere
  // in the text.
  std::set<std::string> m_Names;
  // The picture being described.
  bool m_Open = false;
  // Used only in messages about a missing 'end', to point back at the line that opened the
  // picture.
  int m_OpenLine = 0;
  Picture m_Picture;
  bool m_Strip = false;
  // One value per column or per row, stored as tokens so that a variable can hold a number, a
  // colour, a word or a quoted text.
  std::map<std::string, std::vector<Token>> m_ColVars, m_RowVars;
  std::vector<Statement> m_Statements;
};

void Reader::Line(int number, const std::vector<Token>& words) {
  if (words.empty()) return;
  const std::string& head = words[0].text;
  if (words[0].quoted) throw Fault{number, "a line starts with a word, not a text"};
  // Accepted inside a picture too. Since operations are evaluated at 'end', a colour defined
  // between an operation and that 'end' is already known to it.
  if (head == "colour" || head == "color") return Colour(number, words);
  if (head == "picture") {
    if (m_Open)
      throw Fault{number, "picture " + Quote(m_Picture.name) + " (line " + std::to_string(m_OpenLine) +
                              ") has no 'end' before the next picture"};
    return Begin(number, words);
  }
  // Words that are valid inside a picture get their own message here, which separates a misplaced
  // statement from a misspelled one.
  if (!m_Open) {
    if (head == "end" || head == "strip" || head == "vary" || head == "varyrow" || head == "when" || FindOp(head))
      throw Fault{number, Quote(head) + " outside a picture"};
    throw Fault{number, "unknown statement " + Quote(head)};
  }
  if (head == "end") {
    if (words.size() != 1) throw Fault{number, "'end' takes nothing after it"};
    return End();
  }
  if (head == "strip") return Strip(number, words);
  if (head == "vary" || head == "varyrow") return Vary(number, words, head == "varyrow");
  // Whatever is left must be an operation, with or without 'when'; Draw reports unknown words.
  Draw(number, words);
}

void Reader::Colour(int number, const std::vector<Token>& words) {
  if (words.size() != 3) throw Fault{number, "'colour' takes NAME #RRGGBB"};
  const std::string& name = words[1].text;
  if (!IsName(name) || words[1].quoted) throw Fault{number, "bad colour name " + Quote(name)};
  if (m_Colours.count(name)) throw Fault{number, "colour " + Quote(name) + " defined twice"};
  // A colour definition belongs to no cell, so inStrip is false and a variable with a value per
  // cell is refused.
  const Cell none{0, 0, 0, 0, false};
  // Going through ColourOf lets the value be an earlier colour's name as well as #RRGGBB. The
  // number is stored, not the name.
  m_Colours[name] = ColourOf(number, words[2], none);
}

void Reader::Begin(int number, const std::vector<Token>& words) {
  if (words.size() < 2) throw Fault{number, "'picture' takes NAME WIDTH HEIGHT"};
  const std::string& name = words[1].text;
  if (!IsName(name) || words[1].quoted)
    throw Fault{number, "bad picture name " + Quote(name) + " (letters, digits, '_' and '-')"};
  if (words.size() < 4) throw Fault{number, "picture " + Quote(name) + " has no size: picture NAME WIDTH HEIGHT"};
  if (words.size() > 4) throw Fault{number, "'picture' takes NAME WIDTH HEIGHT"};
  if (m_Names.count(name)) throw Fault{number, "picture " + Quote(name) + " described twice"};
  long long w = 0, h = 0;
  // ParseInt takes plain integers only, so a picture's size cannot be a sum or a $variable.
  if (!ParseInt(words[2].text, w) || words[2].quoted) throw Fault{number, "bad number " + Quote(words[2].text)};
  if (!ParseInt(words[3].text, h) || words[3].quoted) throw Fault{number, "bad number " + Quote(words[3].text)};
  if (w < 1 || h < 1) throw Fault{number, "picture " + Quote(name) + " needs a size of at least 1 by 1"};
  // The limits are checked on the long long values, before the casts to int further down.
  if (w > kMaxSide || h > kMaxSide)
    throw Fault{number, "picture " + Quote(name) + " is too big: " + words[2].text + " by " + words[3].text +
                            ", at most " + std::to_string(kMaxSide) + " on a side"};
  m_Names.insert(name);
  m_Open = true;
  m_OpenLine = number;
  m_Picture = Picture{};
  m_Picture.name = name;
  m_Picture.width = int(w);
  m_Picture.height = int(h);
  // Pixels start as 0, the same value as #000000, so places that no operation touches come out
  // black.
  m_Picture.pixels.assign(std::size_t(w) * std::size_t(h), 0);
  m_Strip = false;
  // Variables and statements belong to one picture. Colours are left alone on purpose of being
  // shared by the pictures that follow.
  m_ColVars.clear();
  m_RowVars.clear();
  m_Statements.clear();
}

void Reader::Strip(int number, const std::vector<Token>& words) {
  if (m_Strip) throw Fault{number, "a picture has one 'strip'"};
  if (words.size() < 2 || words.size() > 3) throw Fault{number, "'strip' takes COLUMNS [ROWS]"};
  long long cols = 1, rows = 1;
  if (!ParseInt(words[1].text, cols)) throw Fault{number, "bad number " + Quote(words[1].text)};
  if (words.size() == 3 && !ParseInt(words[2].text, rows)) throw Fault{number, "bad number " + Quote(words[2].text)};
  // Has to come before the division below, since a count of zero would make the remainder
  // undefined.
  if (cols < 1 || rows < 1 || cols > kMaxCells || rows > kMaxCells)
    throw Fault{number, "a strip has 1 to " + std::to_string(kMaxCells) + " columns and rows"};
  // End gives the cells equal whole sizes, so nothing may be left over. A picture 48 wide splits
  // into 3 columns of 16, but 5 columns would leave 3 pixels and are refused.
  if (m_Picture.width % cols || m_Picture.height % rows)
    throw Fault{number, "picture " + Quote(m_Picture.name) + " (" + std::to_string(m_Picture.width) + " by " +
                            std::to_string(m_Picture.height) + ") does not split into " + std::to_string(cols) +
                            " columns and " + std::to_string(rows) + " rows"};
  // From here on statements are marked as per cell; there is no way back before the next picture.
  m_Strip = true;
  m_Picture.columns = int(cols);
  m_Picture.rows = int(rows);
}

void Reader::Vary(int number, const std::vector<Token>& words, bool perRow) {
  const char* what = perRow ? "varyrow" : "vary";
  // The number of values is compared with the strip's columns or rows, which are not known
  // earlier.
  if (!m_Strip) throw Fault{number, Quote(what) + " before 'strip'"};
  if (words.size() < 2) throw Fault{number, Quote(what) + " takes NAME and a value per " + (perRow ? "row" : "column")};
  const std::string& name = words[1].text;
  if (!IsName(name) || words[1].quoted) throw Fault{number, "bad variable name " + Quote(name)};
  // Both kinds of variable share one set of names with the built-in ones, so a name found by
  // Resolve has just one meaning.
  if (name == "w" || name == "h" || name == "col" || name == "row" || m_ColVars.count(name) || m_RowVars.count(name))
    throw Fault{number, "variable " + Quote(name) + " is already defined"};
  const std::size_t want = std::size_t(perRow ? m_Picture.rows : m_Picture.columns);
  // After "strip 3", "vary x 4 5 6" has five words, and 5 - 2 gives the three values wanted.
  // Resolve relies on this count when it indexes by column or row.
  if (words.size() - 2 != want)
    throw Fault{number, Quote(std::string(what) + " " + name) + " has " + std::to_string(words.size() - 2) + " values for " +
                            std::to_string(want) + (perRow ? " rows" : " columns")};
  // This keeps Resolve to a single lookup, with no chains or cycles. A quoted text may still begin
  // with '$'.
  for (std::size_t k = 2; k < words.size(); ++k)
    if (!words[k].quoted && !words[k].text.empty() && words[k].text[0] == '$')
      throw Fault{number, "a variable's value cannot name another variable"};
  (perRow ? m_RowVars : m_ColVars)[name] = std::vector<Token>(words.begin() + 2, words.end());
}

void Reader::Draw(int number, const std::vector<Token>& words) {
  // The empty sets mean no restriction; 'when' fills them below.
  Statement s{number, nullptr, {}, {}, {}, m_Strip};
  std::size_t at = 0;
  if (words[0].text == "when") {
    at = 1;
    // Takes col= and row= words in either order and stops at the first other word, the operation.
    // "when col=0,2 row=1 fill C" gives cols {0, 2} and rows {1}, so it draws in two cells.
    while (at < words.size() && !words[at].quoted &&
           (words[at].text.rfind("col=", 0) == 0 || words[at].text.rfind("row=", 0) == 0)) {
      const bool col = words[at].text[0] == 'c';
      if (!m_Strip) throw Fault{number, "'when' before 'strip'"};
      const int limit = col ? m_Picture.columns : m_Picture.rows;
      std::stringstream list(words[at].text.substr(4));
      std::string item;
      bool any = false;
      while (std::getline(list, item, ',')) {
        long long v = 0;
        if (!ParseInt(item, v)) throw Fault{number, "bad number " + Quote(item)};
        // Columns and rows count from 0, so a strip of 3 columns accepts 0, 1 and 2.
        if (v < 0 || v >= limit)
          throw Fault{number, std::string(col ? "column " : "row ") + item + " is not in the strip"};
        (col ? s.cols : s.rows).insert(int(v));
        any = true;
      }
      // "col=" alone would leave the set empty, and an empty set stands for every column, the
      // opposite of what was written.
      if (!any) throw Fault{number, "'when' with an empty list"};
      ++at;
    }
    if (at == 1) throw Fault{number, "'when' takes col=I,J.. and/or row=I,J.. before the operation"};
    if (at == words.size()) throw Fault{number, "'when' without an operation"};
  }
  const std::string& name = words[at].text;
  s.op = words[at].quoted ? nullptr : FindOp(name);
  if (!s.op) throw Fault{number, "unknown operation " + Quote(name)};
  // With 8 arguments of which 1 is optional, a bevel passes with 7 or 8 values. The optional count
  // is added to the given side so that the unsigned numbers cannot go below zero.
  const std::size_t given = words.size() - at - 1, full = s.op->args.size();
  if (given > full || given + std::size_t(s.op->optional) < full)
    throw Fault{number, "wrong number of values: " + std::string(s.op->usage)};
  // Only the number of values has been checked so far. Their kinds are checked in Run at 'end',
  // where a fault still carries this statement's own line number.
  s.args.assign(words.begin() + std::ptrdiff_t(at) + 1, words.end());
  m_Statements.push_back(std::move(s));
}

const Token& Reader::Resolve(int line, const Token& t, const Cell& cell, Token& scratch) const {
  // Plain words and quoted texts need no lookup and come back as they are.
  if (t.quoted || t.text.empty() || t.text[0] != '$') return t;
  const std::string name = t.text.substr(1);
  if (name == "w" || name == "h" || name == "col" || name == "row") {
    // Before 'strip' the cell is the whole picture, so $w is the picture's width and $col is 0.
    const int v = name == "w" ? cell.w : name == "h" ? cell.h : name == "col" ? cell.col : cell.row;
    scratch = Token{std::to_string(v), false};
    return scratch;
  }
  auto c = m_ColVars.find(name);
  auto r = m_RowVars.find(name);
  // Variables defined later in the picture are already known when an early statement runs at
  // 'end', but without a cell there is no column or row to choose a value by.
  if ((c != m_ColVars.end() || r != m_RowVars.end()) && !cell.inStrip)
    throw Fault{line, "variable " + Quote(t.text) + " has a value per cell, used before 'strip'"};
  if (c != m_ColVars.end()) return c->second[std::size_t(cell.col)];
  if (r != m_RowVars.end()) return r->second[std::size_t(cell.row)];
  throw Fault{line, "unknown variable " + Quote(t.text)};
}

// TERM { (+|-) TERM }, each term an integer or a $variable holding one.
long long Reader::Number(int line, const Token& t, const Cell& cell) const {
  if (t.quoted) throw Fault{line, "bad number \"" + t.text + "\""};
  const std::string& s = t.text;
  long long sum = 0;
  std::size_t i = 0;
  int sign = 1;
  for (;;) {
    // A sign at the very start belongs to the first term, so the search skips it. "$w-2" in a cell
    // 16 wide gives 16, then 2 with sign -1, and the sum 14. Later terms cannot carry a sign of
    // their own: "4--2" produces an empty term and is refused.
    std::size_t stop = s.find_first_of("+-", i == 0 && (s[0] == '-' || s[0] == '+') ? 1 : i);
    if (stop == std::string::npos) stop = s.size();
    const std::string term = s.substr(i, stop - i);
    long long v = 0;
    if (!term.empty() && term[0] == '$') {
      Token scratch;
      const Token& value = Resolve(line, Token{term, false}, cell, scratch);
      // The variable must hold one integer, not a sum, though it may be negative: with $x as -3,
      // "5-$x" is 8.
      if (value.quoted || !ParseInt(value.text, v))
        throw Fault{line, "variable " + Quote(term) + " holds " + Quote(value.text) + ", not a number"};
    } else if (!ParseInt(term, v)) {
      throw Fault{line, "bad number " + Quote(s)};
    }
    if (v > kMaxNumber || v < -kMaxNumber) throw Fault{line, "number out of range " + Quote(s)};
    sum += sign * v;
    if (stop == s.size()) break;
    sign = s[stop] == '-' ? -1 : 1;
    i = stop + 1;
    // Refuses a sign with nothing after it, as in "4+".
    if (i == s.size()) throw Fault{line, "bad number " + Quote(s)};
  }
  // Only single terms and the final sum are limited, so "90000+90000-100000" passes as 80000
  // although it goes over on the way.
  if (sum > kMaxNumber || sum < -kMaxNumber) throw Fault{line, "number out of range " + Quote(s)};
  return sum;
}

Rgb Reader::ColourOf(int line, const Token& t, const Cell& cell) const {
  Token scratch;
  const Token& v = Resolve(line, t, cell, scratch);
  const std::string& s = v.text;
  if (!v.quoted && s.size() == 7 && s[0] == '#') {
    Rgb c = 0;
    for (std::size_t i = 1; i < 7; ++i) {
      const char h = char(std::tolower(static_cast<unsigned char>(s[i])));
      if (!std::isxdigit(static_cast<unsigned char>(h))) throw Fault{line, "bad colour " + Quote(s)};
      // Each digit moves the earlier ones up by four bits, so "#1A2B3C" becomes 0x1A2B3C with red
      // in the highest of the three bytes.
      c = c << 4 | Rgb(h <= '9' ? h - '0' : h - 'a' + 10);
    }
    return c;
  }
  if (!v.quoted && !s.empty() && s[0] == '#') throw Fault{line, "bad colour " + Quote(s) + " (#RRGGBB)"};
  // Also reached for a variable that holds a colour's name, since v is already the resolved token.
  auto named = m_Colours.find(s);
  if (v.quoted || named == m_Colours.end()) throw Fault{line, "unknown colour " + Quote(s)};
  return named->second;
}

std::string Reader::Word(int line, const Token& t, const Cell& cell) const {
  Token scratch;
  // Returned by value, because the resolved token may be the local scratch.
  return Resolve(line, t, cell, scratch).text;
}

void Reader::Run(const Statement& s, Painter& p, const Cell& cell) {
  const int line = s.line;
  // One slot per argument position, shared by the three arrays: for "rect" the numbers are in n[0]
  // to n[3] and the colour is in c[4].
  long long n[8] = {};
  Rgb c[8] = {};
  std::string words[8];
  for (std::size_t k = 0; k < s.op->args.size(); ++k) {
    if (k >= s.args.size()) {
      n[k] = 1;  // the one optional value: a bevel's depth
      continue;
    }
    const Token& t = s.args[k];
    switch (s.op->args[k]) {
      case kCoord: n[k] = Number(line, t, cell); break;
      case kSize:
        n[k] = Number(line, t, cell);
        // Tested after evaluation, so "$w-20" is fine in a cell 24 wide and a fault in one 16
        // wide.
        if (n[k] < 0) throw Fault{line, "negative size " + Quote(t.text)};
        break;
      case kColour: c[k] = ColourOf(line, t, cell); break;
      case kText: {
        Token scratch;
        const Token& v = Resolve(line, t, cell, scratch);
        // Holds for a value taken from a variable too: the quotes then belong in the 'vary' line.
        if (!v.quoted) throw Fault{line, "write the text in double quotes: " + Quote(v.text)};
        // Painter::Text skips characters it has no glyph for, so without this check they would
        // vanish from the picture unnoticed.
        for (char ch : v.text)
          if (!HasGlyph(ch)) throw Fault{line, std::string("no letter '") + ch + "' in the built-in font"};
        words[k] = v.text;
        break;
      }
      case kStyle:
        words[k] = Word(line, t, cell);
        if (words[k] != "raised" && words[k] != "sunken")
          throw Fault{line, "bevel style " + Quote(words[k]) + ": raised or sunken"};
        break;
      case kAxis:
        words[k] = Word(line, t, cell);
        if (words[k] != "h" && words[k] != "v") throw Fault{line, "gradient axis " + Quote(words[k]) + ": h or v"};
        break;
      case kDir:
        words[k] = Word(line, t, cell);
        if (words[k] != "up" && words[k] != "down" && words[k] != "left" && words[k] != "right")
          throw Fault{line, "arrow direction " + Quote(words[k]) + ": up, down, left or right"};
        break;
    }
  }
  const std::string op = s.op->name;
  // Number limits its results to kMaxNumber either way, so the cast to int loses nothing.
  auto I = [&](int k) { return int(n[k]); };
  if (op == "fill") {
    // The painter's own size is used, so this covers one cell after 'strip' and the whole picture
    // before it.
    p.Fill(0, 0, p.Width(), p.Height(), c[0]);
  } else if (op == "rect") {
    p.Fill(I(0), I(1), I(2), I(3), c[4]);
  } else if (op == "frame") {
    p.Frame(I(0), I(1), I(2), I(3), c[4]);
  } else if (op == "pixel") {
    p.Pixel(I(0), I(1), c[2]);
  } else if (op == "line") {
    p.Line(I(0), I(1), I(2), I(3), c[4]);
  } else if (op == "bevel") {
    const bool raised = words[0] == "raised";
    // A sunken bevel is a raised one with its light and dark colours exchanged.
    p.Bevel(I(1), I(2), I(3), I(4), raised ? c[5] : c[6], raised ? c[6] : c[5], I(7));
  } else if (op == "gradient") {
    p.Gradient(words[0] == "v", I(1), I(2), I(3), I(4), c[5], c[6]);
  } else if (op == "round") {
    p.Round(I(0), I(1), I(2), I(3), I(4), c[5]);
  } else if (op == "roundframe") {
    p.RoundFrame(I(0), I(1), I(2), I(3), I(4), c[5]);
  } else if (op == "corners") {
    p.Corners(I(0), I(1), I(2), I(3), I(4), c[5]);
  } else if (op == "arrow") {
    const Direction d = words[0] == "up"     ? Direction::kUp
                        : words[0] == "down" ? Direction::kDown
                        : words[0] == "left" ? Direction::kLeft
                                             : Direction::kRight;
    p.Arrow(d, I(1), I(2), I(3), I(4), c[5]);
  } else if (op == "check") {
    p.Check(I(0), I(1), I(2), I(3), c[4]);
  } else if (op == "speckle") {
    // As a size the rate is already at least 0, which leaves only the upper limit to check.
    if (n[5] > 1000) throw Fault{line, "speckle rate " + Quote(s.args[5].text) + " is more than 1000 in 1000"};
    // Cells with the same seed get the same pattern; a seed such as 7+$col makes it differ by
    // column.
    p.Speckle(I(0), I(1), I(2), I(3), c[4], I(5), std::uint32_t(n[6]));
  } else if (op == "text") {
    p.Text(I(0), I(1), words[3], c[2]);
  } else if (op == "label") {
    const int tw = TextWidth(words[5]);
    // In a width of 30, a text 11 wide starts 9 pixels in and leaves 10 on the right. A text wider
    // than the box gets a negative offset and sticks out on both sides.
    p.Text(I(0) + (I(2) - tw) / 2, I(1) + (I(3) - kGlyphHeight) / 2, words[5], c[4]);
  }
}

// Statements from before 'strip' are painted first, over the whole picture, and form the
// background of the cells. Then each cell runs the others in the order they were written.
void Reader::End() {
  const int cw = m_Picture.width / m_Picture.columns, ch = m_Picture.height / m_Picture.rows;
  Painter whole(m_Picture, 0, 0, m_Picture.width, m_Picture.height);
  const Cell all{0, 0, m_Picture.width, m_Picture.height, false};
  for (const Statement& s : m_Statements)
    if (!s.perCell) Run(s, whole, all);
  for (int row = 0; row < m_Picture.rows; ++row)
    for (int col = 0; col < m_Picture.columns; ++col) {
      // The painter clips to its own cell, so an operation that is too large cannot spill into the
      // neighbours. With cells 16 wide, column 2 starts at x = 32.
      Painter cell(m_Picture, col * cw, row * ch, cw, ch);
      const Cell here{col, row, cw, ch, true};
      for (const Statement& s : m_Statements)
        if (s.perCell && (s.cols.empty() || s.cols.count(col)) && (s.rows.empty() || s.rows.count(row)))
          Run(s, cell, here);
    }
  // Reached only when all statements have run without a fault, so a half-drawn picture is never
  // handed over.
  m_Pictures.push_back(std::move(m_Picture));
  m_Picture = Picture{};
  m_Open = false;
}

// Without this check a last picture lacking 'end' would be dropped without a word, since only End
// stores it.
void Reader::Finish(int lastLine) {
  if (m_Open)
    throw Fault{lastLine, "picture " + Quote(m_Picture.name) + " (line " + std::to_string(m_OpenLine) + ") has no 'end'"};
}

}  // namespace

// Pictures are appended to the vector, which is not cleared first, and those finished before a
// fault stay in it. On success error is left untouched, and an empty text succeeds with no
// pictures.
bool ReadArt(const std::string& text, std::vector<Picture>& pictures, ArtError& error) {
  Reader reader(pictures);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  try {
    while (std::getline(lines, line)) {
      ++number;
      // getline removes only the '\n'; the '\r' of a Windows line end counts as a blank in
      // Tokenize.
      reader.Line(number, Tokenize(line, number));
    }
    reader.Finish(number);
  } catch (const Fault& f) {
    error.line = f.line;
    error.message = f.message;
    return false;
  }
  return true;
}

}  // namespace UiArt
