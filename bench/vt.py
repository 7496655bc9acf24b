"""A small terminal screen for the benchmark drivers: enough of an xterm to follow what the game
writes to it (cursor motion, erasing, colours, the line-drawing set, scrolling regions), so that a
driver can see which screen the game shows and how many cells a frame changed."""

import codecs

# The DEC line-drawing set as xterm draws it, for terminals driven without UTF-8.
_LINE_DRAWING = dict(zip(
    "`afgijklmnopqrstuvwxyz{|}~",
    "◆▒°±┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·"))

_DEFAULT_STYLE = (None, None, False, False, False, False)  # fg, bg, bold, underline, blink, reverse


class Screen:
    def __init__(self, rows=25, columns=80):
        self.rows = rows
        self.columns = columns
        self.chars = [[" "] * columns for _ in range(rows)]
        self.styles = [[_DEFAULT_STYLE] * columns for _ in range(rows)]
        self.y = 0
        self.x = 0
        self.style = _DEFAULT_STYLE
        self.top = 0
        self.bottom = rows - 1
        self.autowrap = True
        self.pending_wrap = False
        self.g0_lines = False
        self.g1_lines = False
        self.shifted = False
        self.saved = (0, 0, _DEFAULT_STYLE)
        self.last_char = " "
        self._decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        self._state = "text"
        self._sequence = ""

    # ---- What a driver asks ----

    def row(self, row):
        """The characters of a row (1-based) as a string."""
        return "".join(self.chars[row - 1])

    def text(self):
        return "\n".join(self.row(r) for r in range(1, self.rows + 1))

    def contains(self, text):
        return any(text in self.row(r) for r in range(1, self.rows + 1))

    def char_at(self, row, column):
        return self.chars[row - 1][column - 1]

    def style_at(self, row, column):
        return self.styles[row - 1][column - 1]

    def snapshot(self):
        return [list(zip(c, s)) for c, s in zip(self.chars, self.styles)]

    @staticmethod
    def changed_cells(before, after):
        return sum(a != b for row_a, row_b in zip(before, after) for a, b in zip(row_a, row_b))

    # ---- Input ----

    def feed(self, data):
        for ch in self._decoder.decode(data):
            state = self._state
            if state == "text":
                if ch == "\x1b":
                    self._state = "escape"
                    self._sequence = ""
                elif ch < " " or ch == "\x7f":
                    self._control(ch)
                else:
                    self._print(ch)
            elif state == "escape":
                self._escape(ch)
            elif state == "csi":
                self._sequence += ch
                if "@" <= ch <= "~":
                    self._state = "text"
                    self._csi(self._sequence)
            elif state == "osc":
                if ch == "\x07":
                    self._state = "text"
                elif ch == "\x1b":
                    self._state = "osc_escape"
            elif state == "osc_escape":
                self._state = "text" if ch == "\\" else "osc"
            elif state == "charset":
                lines = ch == "0"
                if self._sequence == "(":
                    self.g0_lines = lines
                elif self._sequence == ")":
                    self.g1_lines = lines
                self._state = "text"

    # ---- The parts of the parser ----

    def _print(self, ch):
        if self.pending_wrap and self.autowrap:
            self.x = 0
            self._line_feed()
        self.pending_wrap = False
        if (self.g1_lines if self.shifted else self.g0_lines):
            ch = _LINE_DRAWING.get(ch, ch)
        self.chars[self.y][self.x] = ch
        self.styles[self.y][self.x] = self.style
        self.last_char = ch
        if self.x == self.columns - 1:
            self.pending_wrap = True
        else:
            self.x += 1

    def _control(self, ch):
        if ch == "\r":
            self.x = 0
        elif ch == "\n" or ch == "\x0b" or ch == "\x0c":
            self._line_feed()
        elif ch == "\b":
            self.x = max(0, self.x - 1)
        elif ch == "\t":
            self.x = min(self.columns - 1, (self.x // 8 + 1) * 8)
        elif ch == "\x0e":
            self.shifted = True
        elif ch == "\x0f":
            self.shifted = False
        self.pending_wrap = False

    def _escape(self, ch):
        self._state = "text"
        if ch == "[":
            self._state = "csi"
            self._sequence = ""
        elif ch == "]":
            self._state = "osc"
        elif ch in "()*+":
            self._state = "charset"
            self._sequence = ch
        elif ch == "7":
            self.saved = (self.y, self.x, self.style)
        elif ch == "8":
            self.y, self.x, self.style = self.saved
        elif ch == "D":
            self._line_feed()
        elif ch == "E":
            self.x = 0
            self._line_feed()
        elif ch == "M":
            if self.y == self.top:
                self._scroll_down(1)
            else:
                self.y = max(0, self.y - 1)
        elif ch == "c":
            self.__init__(self.rows, self.columns)

    def _csi(self, sequence):
        final = sequence[-1]
        body = sequence[:-1]
        private = body[:1] in ("?", ">", "=", "<")
        if private:
            body = body[1:]
        intermediate = ""
        while body and body[-1] in " !\"#$%&'":
            intermediate = body[-1] + intermediate
            body = body[:-1]
        params = [int(p) if p.isdigit() else 0 for p in body.replace(":", ";").split(";")] if body else []

        def arg(i, default=1):
            return params[i] if len(params) > i and params[i] != 0 else default

        if intermediate or (private and final not in "hl"):
            return
        self.pending_wrap = False if final not in "mhl" else self.pending_wrap
        if final in "Hf":
            self.y = min(self.rows - 1, arg(0) - 1)
            self.x = min(self.columns - 1, arg(1) - 1)
        elif final == "A":
            self.y = max(self.top if self.y >= self.top else 0, self.y - arg(0))
        elif final == "B":
            self.y = min(self.bottom if self.y <= self.bottom else self.rows - 1, self.y + arg(0))
        elif final == "C":
            self.x = min(self.columns - 1, self.x + arg(0))
        elif final == "D":
            self.x = max(0, self.x - arg(0))
        elif final == "E":
            self.y = min(self.rows - 1, self.y + arg(0))
            self.x = 0
        elif final == "F":
            self.y = max(0, self.y - arg(0))
            self.x = 0
        elif final in "G`":
            self.x = min(self.columns - 1, arg(0) - 1)
        elif final == "d":
            self.y = min(self.rows - 1, arg(0) - 1)
        elif final == "K":
            mode = arg(0, 0)
            start, end = {0: (self.x, self.columns), 1: (0, self.x + 1), 2: (0, self.columns)}[mode]
            self._erase(self.y, start, end)
        elif final == "J":
            mode = arg(0, 0)
            if mode == 0:
                self._erase(self.y, self.x, self.columns)
                for r in range(self.y + 1, self.rows):
                    self._erase(r, 0, self.columns)
            elif mode == 1:
                for r in range(0, self.y):
                    self._erase(r, 0, self.columns)
                self._erase(self.y, 0, self.x + 1)
            else:
                for r in range(self.rows):
                    self._erase(r, 0, self.columns)
        elif final == "X":
            self._erase(self.y, self.x, min(self.columns, self.x + arg(0)))
        elif final == "@":
            n = arg(0)
            row_c, row_s = self.chars[self.y], self.styles[self.y]
            row_c[self.x:] = ([" "] * n + row_c[self.x:])[: self.columns - self.x]
            row_s[self.x:] = ([self._blank()] * n + row_s[self.x:])[: self.columns - self.x]
        elif final == "P":
            n = arg(0)
            row_c, row_s = self.chars[self.y], self.styles[self.y]
            row_c[self.x:] = (row_c[self.x + n:] + [" "] * n)[: self.columns - self.x]
            row_s[self.x:] = (row_s[self.x + n:] + [self._blank()] * n)[: self.columns - self.x]
        elif final == "L":
            if self.top <= self.y <= self.bottom:
                self._scroll_down(arg(0), self.y)
        elif final == "M":
            if self.top <= self.y <= self.bottom:
                self._scroll_up(arg(0), self.y)
        elif final == "S":
            self._scroll_up(arg(0))
        elif final == "T":
            self._scroll_down(arg(0))
        elif final == "b":
            for _ in range(arg(0)):
                self._print(self.last_char)
        elif final == "m":
            self._sgr(params or [0])
        elif final == "r":
            self.top = arg(0) - 1
            self.bottom = min(self.rows, arg(1, self.rows)) - 1
            self.y = self.x = 0
        elif final in "hl" and private:
            if 7 in params:
                self.autowrap = final == "h"
        elif final == "s" and not private:
            self.saved = (self.y, self.x, self.style)
        elif final == "u" and not private:
            self.y, self.x, self.style = self.saved
        elif final == "Z":
            self.x = max(0, ((self.x - 1) // 8) * 8)

    def _sgr(self, params):
        fg, bg, bold, underline, blink, reverse = self.style
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                fg, bg, bold, underline, blink, reverse = _DEFAULT_STYLE
            elif p == 1:
                bold = True
            elif p == 22:
                bold = False
            elif p == 4:
                underline = True
            elif p == 24:
                underline = False
            elif p == 5:
                blink = True
            elif p == 25:
                blink = False
            elif p == 7:
                reverse = True
            elif p == 27:
                reverse = False
            elif 30 <= p <= 37:
                fg = p - 30
            elif 90 <= p <= 97:
                fg = p - 90 + 8
            elif p == 39:
                fg = None
            elif 40 <= p <= 47:
                bg = p - 40
            elif 100 <= p <= 107:
                bg = p - 100 + 8
            elif p == 49:
                bg = None
            elif p in (38, 48) and i + 1 < len(params):
                if params[i + 1] == 5 and i + 2 < len(params):
                    value = params[i + 2]
                    i += 2
                elif params[i + 1] == 2 and i + 4 < len(params):
                    value = tuple(params[i + 2:i + 5])
                    i += 4
                else:
                    value = None
                if p == 38:
                    fg = value
                else:
                    bg = value
            i += 1
        self.style = (fg, bg, bold, underline, blink, reverse)

    def _blank(self):
        return (None, self.style[1], False, False, False, False)

    def _erase(self, row, start, end):
        blank = self._blank()
        for x in range(start, end):
            self.chars[row][x] = " "
            self.styles[row][x] = blank

    def _line_feed(self):
        if self.y == self.bottom:
            self._scroll_up(1)
        elif self.y < self.rows - 1:
            self.y += 1

    def _scroll_up(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.chars[top]
            del self.styles[top]
            self.chars.insert(self.bottom, [" "] * self.columns)
            self.styles.insert(self.bottom, [self._blank()] * self.columns)

    def _scroll_down(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.chars[self.bottom]
            del self.styles[self.bottom]
            self.chars.insert(top, [" "] * self.columns)
            self.styles.insert(top, [self._blank()] * self.columns)
