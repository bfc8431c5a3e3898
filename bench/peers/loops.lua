-- loops: nested counting loops over a grid with an if / elseif / else chain,
-- then while loops that follow Collatz sequences.
local low, mid, high = 0, 0, 0
for i = 0, 999 do
  for j = 0, 999 do
    local k = (i * j + i + j) % 17
    if k < 5 then
      low = low + 1
    elseif k < 11 then
      mid = mid + 1
    else
      high = high + 1
    end
  end
end
local steps = 0
for start = 1, 5999 do
  local x = start
  while x > 1 do
    if x % 2 == 0 then
      x = x // 2
    else
      x = 3 * x + 1
    end
    steps = steps + 1
  end
end
print(low .. " " .. mid .. " " .. high .. " " .. steps)
