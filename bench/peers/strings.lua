-- strings: 200,000 short strings, each built from 30 small concatenations,
-- tested for substrings, plus one string-to-integer conversion per round.
local find = string.find
local hits = 0
local total = 0
for r = 0, 199999 do
  local s = ""
  for k = 0, 9 do
    s = s .. "<" .. (r * 7 + k * 13) % 1000 .. ">"
  end
  if find(s, "<500>", 1, true) then
    hits = hits + 1
  end
  if find(s, "99>", 1, true) then
    hits = hits + 1
  end
  total = (total + tonumber(r % 1000 .. "42")) % 1000003
end
print(hits .. " " .. total)
