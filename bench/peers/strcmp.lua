-- strcmp: strings compared in loops: a linear search with ==, then an
-- insertion sort with >.
local words = {}
for i = 0, 399 do
  words[i] = "w" .. (i * 7919 % 400)
end
local found = 0
for k = 0, 1999 do
  local w = "w" .. (k * 31 % 400)
  for i = 0, 399 do
    if words[i] == w then
      found = found + 1
      break
    end
  end
end
local moves = 0
for i = 1, 399 do
  local w = words[i]
  local j = i - 1
  while j >= 0 and words[j] > w do
    words[j + 1] = words[j]
    j = j - 1
    moves = moves + 1
  end
  words[j + 1] = w
end
print(found .. " " .. moves)
