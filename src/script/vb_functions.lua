-- The VB-style functions every script can call (the README lists them), installed as globals.
local M = {}

local sfind, ssub, sgsub, srep, sbyte, sformat = string.find, string.sub, string.gsub, string.rep, string.byte, string.format
local slower, supper, smatch = string.lower, string.upper, string.match
local floor, tointeger, mtype = math.floor, math.tointeger, math.type
local ulen, uoffset, uchar, ucodepoint = utf8.len, utf8.offset, utf8.char, utf8.codepoint

local getinfo = debug.getinfo

-- Raises the error at the script's line: the first caller outside this library.
local function fail(name, message)
  local level = 2
  while true do
    local info = getinfo(level, "S")
    if not info or info.source ~= "=vb_functions" then break end
    level = level + 1
  end
  error(name .. ": " .. message, level)
end

local function invalid(name) fail(name, "Invalid procedure call or argument") end

-- Windows-1252 characters 128 to 159, which Chr and Asc use like Windows does.
local cp1252 = {
  [128] = 0x20AC, [130] = 0x201A, [131] = 0x0192, [132] = 0x201E, [133] = 0x2026, [134] = 0x2020,
  [135] = 0x2021, [136] = 0x02C6, [137] = 0x2030, [138] = 0x0160, [139] = 0x2039, [140] = 0x0152,
  [142] = 0x017D, [145] = 0x2018, [146] = 0x2019, [147] = 0x201C, [148] = 0x201D, [149] = 0x2022,
  [150] = 0x2013, [151] = 0x2014, [152] = 0x02DC, [153] = 0x2122, [154] = 0x0161, [155] = 0x203A,
  [156] = 0x0153, [158] = 0x017E, [159] = 0x0178,
}
local cp1252_back = {}
for byte, code in pairs(cp1252) do cp1252_back[code] = byte end

local function cstr(v)
  local t = type(v)
  if t == "string" then return v end
  if v == nil then return "" end
  if t == "boolean" then return v and "True" or "False" end
  if t == "number" then
    if mtype(v) == "integer" then return sformat("%d", v) end
    local i = tointeger(v)
    if i and v > -1e15 and v < 1e15 then return sformat("%d", i) end
    return sformat("%.15g", v)
  end
  return nil
end

local function text(name, v)
  local s = cstr(v)
  if s == nil then fail(name, "Type mismatch (a " .. type(v) .. " is not a text)") end
  return s
end

local function trim_blanks(s)
  return (sgsub(sgsub(s, "^%s+", ""), "%s+$", ""))
end

local function number(name, v)
  local t = type(v)
  if t == "number" then return v end
  if v == nil then return 0 end
  if t == "boolean" then return v and -1 or 0 end
  if t == "string" then
    local n = tonumber(trim_blanks(v))
    if n then return n end
  end
  fail(name, "Type mismatch (" .. (t == "string" and ("'" .. v .. "'") or ("a " .. t)) .. " is not a number)")
end

-- Rounds to the nearest integer, halves to the even neighbour, as Basic does.
local function round_even(x)
  local f = floor(x)
  local d = x - f
  if d > 0.5 or (d == 0.5 and f % 2 ~= 0) then f = f + 1 end
  return f
end

local function whole(name, v, low, high)
  local x = round_even(number(name, v))
  if x ~= x or x < low or x > high then fail(name, "Overflow") end
  return tointeger(x)
end

local function count(name, v) return whole(name, v, -2147483648, 2147483647) end

local function plain(s)
  return not sfind(s, "[\128-\255]") or not ulen(s)
end

local function length(s)
  if plain(s) then return #s end
  return ulen(s)
end

-- Characters i to j of s, 1-based, clipped to the text.
local function chars(s, i, j)
  if plain(s) then return ssub(s, i, j) end
  local n = ulen(s)
  if j > n then j = n end
  if i < 1 then i = 1 end
  if i > j then return "" end
  return ssub(s, uoffset(s, i), uoffset(s, j + 1) - 1)
end

-- Byte position of character i (i may be one past the end).
local function byte_of(s, i)
  if plain(s) then return i end
  return uoffset(s, i) or (#s + 1)
end

-- Character position of byte b.
local function char_of(s, b)
  if plain(s) then return b end
  return ulen(s, 1, b - 1) + 1
end

local function folded(s, compare)
  if compare == 1 then return slower(s) end
  return s
end

-- Strings ------------------------------------------------------------------------

function M.Len(s) return length(text("Len", s)) end

function M.Left(s, n)
  s, n = text("Left", s), count("Left", n)
  if n < 0 then invalid("Left") end
  return chars(s, 1, n)
end

function M.Right(s, n)
  s, n = text("Right", s), count("Right", n)
  if n < 0 then invalid("Right") end
  local l = length(s)
  if n >= l then return s end
  return chars(s, l - n + 1, l)
end

function M.Mid(s, start, n)
  s, start = text("Mid", s), count("Mid", start)
  if start < 1 then invalid("Mid") end
  if n == nil then return chars(s, start, length(s)) end
  n = count("Mid", n)
  if n < 0 then invalid("Mid") end
  return chars(s, start, start + n - 1)
end

function M.InStr(...)
  local start, s1, s2, compare
  if select("#", ...) >= 3 then
    start, s1, s2, compare = ...
    start = count("InStr", start)
    if start < 1 then invalid("InStr") end
  else
    start = 1
    s1, s2 = ...
  end
  s1, s2 = text("InStr", s1), text("InStr", s2)
  compare = compare and count("InStr", compare) or 0
  if start > length(s1) then return (s2 == "" and start <= length(s1) + 1) and start or 0 end
  if s2 == "" then return start end
  local at = sfind(folded(s1, compare), folded(s2, compare), byte_of(s1, start), true)
  return at and char_of(s1, at) or 0
end

function M.InStrRev(s1, s2, start, compare)
  s1, s2 = text("InStrRev", s1), text("InStrRev", s2)
  start = start == nil and -1 or count("InStrRev", start)
  compare = compare and count("InStrRev", compare) or 0
  local l = length(s1)
  if start == -1 then start = l end
  if start < 1 then invalid("InStrRev") end
  if s2 == "" then return start <= l and start or 0 end
  local hay, needle = folded(s1, compare), folded(s2, compare)
  local last, from = 0, 1
  while true do
    local at = sfind(hay, needle, from, true)
    if not at then break end
    local c = char_of(s1, at)
    if c + length(s2) - 1 > start then break end
    last, from = c, at + 1
  end
  return last
end

function M.UCase(s) return supper(text("UCase", s)) end
function M.LCase(s) return slower(text("LCase", s)) end
function M.Trim(s) return (sgsub(sgsub(text("Trim", s), "^ +", ""), " +$", "")) end
function M.LTrim(s) return (sgsub(text("LTrim", s), "^ +", "")) end
function M.RTrim(s) return (sgsub(text("RTrim", s), " +$", "")) end

function M.Replace(s, find, with, start, limit, compare)
  s, find, with = text("Replace", s), text("Replace", find), text("Replace", with)
  start = start == nil and 1 or count("Replace", start)
  limit = limit == nil and -1 or count("Replace", limit)
  compare = compare and count("Replace", compare) or 0
  if start < 1 or limit < -1 then invalid("Replace") end
  s = chars(s, start, length(s))
  if find == "" or limit == 0 then return s end
  local hay, needle = folded(s, compare), folded(find, compare)
  local parts, from, done = {}, 1, 0
  while limit == -1 or done < limit do
    local a, b = sfind(hay, needle, from, true)
    if not a then break end
    parts[#parts + 1] = ssub(s, from, a - 1)
    parts[#parts + 1] = with
    from, done = b + 1, done + 1
  end
  parts[#parts + 1] = ssub(s, from)
  return table.concat(parts)
end

function M.Space(n)
  n = count("Space", n)
  if n < 0 then invalid("Space") end
  return srep(" ", n)
end

function M.String(n, ch)
  n = count("String", n)
  if n < 0 then invalid("String") end
  if type(ch) == "number" then ch = M.Chr(ch) else ch = chars(text("String", ch), 1, 1) end
  if ch == "" then invalid("String") end
  return srep(ch, n)
end

function M.StrReverse(s)
  s = text("StrReverse", s)
  if plain(s) then return s:reverse() end
  local out = {}
  for _, c in utf8.codes(s) do table.insert(out, 1, uchar(c)) end
  return table.concat(out)
end

function M.StrComp(a, b, compare)
  a, b = folded(text("StrComp", a), compare and count("StrComp", compare) or 0),
         folded(text("StrComp", b), compare and count("StrComp", compare) or 0)
  if a < b then return -1 elseif a > b then return 1 else return 0 end
end

function M.Split(s, delimiter, limit)
  s = text("Split", s)
  delimiter = delimiter == nil and " " or text("Split", delimiter)
  limit = limit == nil and -1 or count("Split", limit)
  local out = {}
  if s == "" or limit == 0 then return out end
  if delimiter == "" then return { s } end
  local from = 1
  while limit == -1 or #out < limit - 1 do
    local a, b = sfind(s, delimiter, from, true)
    if not a then break end
    out[#out + 1] = ssub(s, from, a - 1)
    from = b + 1
  end
  out[#out + 1] = ssub(s, from)
  return out
end

function M.Join(list, delimiter)
  if type(list) ~= "table" then fail("Join", "Type mismatch (not a table)") end
  delimiter = delimiter == nil and " " or text("Join", delimiter)
  local parts = {}
  for i = 1, #list do parts[i] = text("Join", list[i]) end
  return table.concat(parts, delimiter)
end

function M.Chr(n)
  n = count("Chr", n)
  if n < 0 or n > 0x10FFFF then invalid("Chr") end
  return uchar(cp1252[n] or n)
end

function M.ChrW(n)
  n = count("ChrW", n)
  if n < 0 or n > 0x10FFFF then invalid("ChrW") end
  return uchar(n)
end

local function first_code(name, s)
  s = text(name, s)
  if s == "" then invalid(name) end
  if plain(s) then return sbyte(s, 1) end
  return ucodepoint(s, 1)
end

function M.Asc(s)
  local code = first_code("Asc", s)
  if cp1252_back[code] then return cp1252_back[code] end
  if code < 256 then return code end
  return 63
end

function M.AscW(s) return first_code("AscW", s) end

-- Conversions ----------------------------------------------------------------------

function M.Val(v)
  if type(v) == "number" then return v end
  local s = sgsub(text("Val", v), "[ \t\r\n]", "")
  local hex = smatch(s, "^&[Hh](%x+)")
  if hex then return tonumber(hex, 16) end
  local oct = smatch(s, "^&[Oo]([0-7]+)")
  if oct then return tonumber(oct, 8) end
  local digits = smatch(s, "^[+-]?%d*%.?%d*")
  if not sfind(digits, "%d") then return 0 end
  local exponent = smatch(s, "^[EeDd][+-]?%d+", #digits + 1)
  if exponent then digits = digits .. "e" .. ssub(exponent, 2) end
  return tonumber(digits) or 0
end

function M.CStr(v) return text("CStr", v) end
function M.CDbl(v) return number("CDbl", v) + 0.0 end
function M.CSng(v) return number("CSng", v) + 0.0 end
function M.CInt(v) return whole("CInt", v, -32768, 32767) end
function M.CLng(v) return whole("CLng", v, -2147483648, 2147483647) end
function M.CBool(v)
  if type(v) == "boolean" then return v end
  if v == nil then return false end
  if type(v) == "string" then
    local l = slower(trim_blanks(v))
    if l == "true" then return true elseif l == "false" then return false end
  end
  return number("CBool", v) ~= 0
end

local function hex_or_oct(name, v, format)
  local n = count(name, v)
  if n < 0 then n = n + 4294967296 end
  return sformat(format, n)
end
function M.Hex(v) return hex_or_oct("Hex", v, "%X") end
function M.Oct(v) return hex_or_oct("Oct", v, "%o") end

function M.Str(v)
  local n = number("Str", v)
  return (n >= 0 and " " or "") .. cstr(n)
end

function M.IsNumeric(v)
  if type(v) == "number" then return true end
  if type(v) == "string" then return tonumber(trim_blanks(v)) ~= nil end
  return false
end

function M.IsEmpty(v) return v == nil end

-- Numbers ----------------------------------------------------------------------------

local function integral(x) return tointeger(x) or x end

function M.Int(v) return integral(floor(number("Int", v))) end
function M.Fix(v)
  local x = number("Fix", v)
  if x < 0 then return integral(-floor(-x)) end
  return integral(floor(x))
end
function M.Abs(v) return math.abs(number("Abs", v)) end
function M.Sgn(v)
  local x = number("Sgn", v)
  if x > 0 then return 1 elseif x < 0 then return -1 else return 0 end
end
function M.Round(v, digits)
  local x = number("Round", v)
  digits = digits == nil and 0 or count("Round", digits)
  if digits < 0 then invalid("Round") end
  if digits == 0 then return integral(round_even(x)) end
  local scale = 10.0 ^ digits
  return round_even(x * scale) / scale
end
function M.Sqr(v)
  local x = number("Sqr", v)
  if x < 0 then invalid("Sqr") end
  return math.sqrt(x)
end
function M.Sin(v) return math.sin(number("Sin", v)) end
function M.Cos(v) return math.cos(number("Cos", v)) end
function M.Tan(v) return math.tan(number("Tan", v)) end
function M.Atn(v) return math.atan(number("Atn", v)) end
function M.Exp(v) return math.exp(number("Exp", v)) end
function M.Log(v)
  local x = number("Log", v)
  if x <= 0 then invalid("Log") end
  return math.log(x)
end
function M.Rnd() return math.random() end
function M.Randomize(seed)
  if seed == nil then math.randomseed() else math.randomseed(count("Randomize", seed)) end
end

-- Dates and times: texts "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD" or "HH:MM:SS" ---------------

local date_format, time_format = "%Y-%m-%d", "%H:%M:%S"

function M.Now() return os.date(date_format .. " " .. time_format) end
function M.Date() return os.date(date_format) end
function M.Time() return os.date(time_format) end
function M.Timer()
  local t = os.date("*t")
  return t.hour * 3600.0 + t.min * 60 + t.sec
end

-- The fields of a date text; a time alone lies on Basic's day zero, 1899-12-30.
local function fields(name, v)
  if v == nil then return os.date("*t") end
  local s = trim_blanks(text(name, v))
  local y, mo, d, rest = smatch(s, "^(%d%d%d%d)-(%d%d?)-(%d%d?)(.*)$")
  local t = { year = 1899, month = 12, day = 30, hour = 0, min = 0, sec = 0 }
  if y then
    t.year, t.month, t.day = tonumber(y), tonumber(mo), tonumber(d)
    s = trim_blanks(rest)
  end
  if s ~= "" then
    local h, mi, se = smatch(s, "^(%d%d?):(%d%d)(.*)$")
    if not h then fail(name, "Type mismatch ('" .. v .. "' is not a date)") end
    se = smatch(se, "^:(%d%d)$") or (se == "" and "0") or nil
    if not se then fail(name, "Type mismatch ('" .. v .. "' is not a date)") end
    t.hour, t.min, t.sec = tonumber(h), tonumber(mi), tonumber(se)
  elseif not y then
    fail(name, "Type mismatch ('" .. v .. "' is not a date)")
  end
  -- Normalised through the calendar, which also gives the day of the week.
  return os.date("*t", os.time(t))
end

function M.Year(v) return fields("Year", v).year end
function M.Month(v) return fields("Month", v).month end
function M.Day(v) return fields("Day", v).day end
function M.Hour(v) return fields("Hour", v).hour end
function M.Minute(v) return fields("Minute", v).min end
function M.Second(v) return fields("Second", v).sec end
function M.Weekday(v) return fields("Weekday", v).wday end

function M.DateSerial(y, m, d)
  local t = { year = count("DateSerial", y), month = count("DateSerial", m), day = count("DateSerial", d), hour = 12 }
  return os.date(date_format, os.time(t))
end

function M.TimeSerial(h, m, s)
  local t = { year = 2000, month = 1, day = 1, hour = count("TimeSerial", h), min = count("TimeSerial", m),
              sec = count("TimeSerial", s) }
  return os.date(time_format, os.time(t))
end

local month_names = { "January", "February", "March", "April", "May", "June", "July", "August", "September",
                      "October", "November", "December" }
local day_names = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" }

function M.MonthName(m, abbreviate)
  local name = month_names[count("MonthName", m)]
  if not name then invalid("MonthName") end
  return abbreviate and ssub(name, 1, 3) or name
end

function M.WeekdayName(d, abbreviate)
  local name = day_names[count("WeekdayName", d)]
  if not name then invalid("WeekdayName") end
  return abbreviate and ssub(name, 1, 3) or name
end

local seconds_per = { d = 86400, h = 3600, n = 60, s = 1, ww = 604800 }

local function has_time(v) return v ~= nil and sfind(text("DateAdd", v), ":") ~= nil end

function M.DateAdd(interval, n, v)
  interval, n = slower(text("DateAdd", interval)), count("DateAdd", n)
  local t = fields("DateAdd", v)
  if interval == "yyyy" then t.year = t.year + n
  elseif interval == "q" then t.month = t.month + 3 * n
  elseif interval == "m" then t.month = t.month + n
  elseif interval == "d" or interval == "y" or interval == "w" then t.day = t.day + n
  elseif interval == "ww" then t.day = t.day + 7 * n
  elseif interval == "h" then t.hour = t.hour + n
  elseif interval == "n" then t.min = t.min + n
  elseif interval == "s" then t.sec = t.sec + n
  else invalid("DateAdd") end
  t.isdst = nil
  local format = (v == nil or has_time(v) or seconds_per[interval] and interval ~= "d" and interval ~= "ww")
                 and (date_format .. " " .. time_format) or date_format
  return os.date(format, os.time(t))
end

function M.DateDiff(interval, a, b)
  interval = slower(text("DateDiff", interval))
  local ta, tb = fields("DateDiff", a), fields("DateDiff", b)
  if interval == "yyyy" then return tb.year - ta.year end
  if interval == "q" then return (tb.year - ta.year) * 4 + (tb.month - 1) // 3 - (ta.month - 1) // 3 end
  if interval == "m" then return (tb.year - ta.year) * 12 + tb.month - ta.month end
  local unit = seconds_per[interval == "y" and "d" or interval == "w" and "ww" or interval]
  if not unit then invalid("DateDiff") end
  ta.isdst, tb.isdst = false, false
  local seconds = os.time(tb) - os.time(ta)
  if seconds >= 0 then return seconds // unit end
  return -((-seconds) // unit)
end

-- Constants --------------------------------------------------------------------------

M.vbCr, M.vbLf, M.vbCrLf, M.vbNewLine, M.vbTab = "\r", "\n", "\r\n", "\r\n", "\t"
M.vbNullString, M.vbNullChar = "", "\0"
M.vbBinaryCompare, M.vbTextCompare = 0, 1
M.vbSunday, M.vbMonday, M.vbTuesday, M.vbWednesday, M.vbThursday, M.vbFriday, M.vbSaturday = 1, 2, 3, 4, 5, 6, 7

return M
