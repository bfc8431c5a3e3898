-- concat: one string grown by 4,000 appends and searched every 10 appends,
-- then short keys built from numbers and compared with > and ==. The string
-- grows by plain concatenation, as in the other versions, not in a table.
local find = string.find
local log = ""
local found = 0
for i = 0, 3999 do
  log = log .. "[" .. i * 37 % 1000 .. ":" .. i .. "]"
  if i % 10 == 0 then
    if find(log, "[" .. i // 2 .. ":", 1, true) then
      found = found + 1
    end
    if find(log, ":" .. i // 3 .. "]", 1, true) then
      found = found + 1
    end
  end
end
local rising = 0
local same = 0
local prev = ""
for r = 0, 149999 do
  local key = "k" .. r * 7919 % 10007
  if key > prev then
    rising = rising + 1
  end
  if key == "k" .. r % 10007 then
    same = same + 1
  end
  prev = key
end
local last = find(log, "[963:3999]", 1, true) and "true" or "false"
print(found .. " " .. rising .. " " .. same .. " " .. last)
