-- mandel: the escape time of each point of a grid, three times.
local function escape(cr, ci)
  local zr, zi = 0.0, 0.0
  local n = 0
  while n < 40 do
    local t = zr * zr - zi * zi + cr
    zi = 2.0 * zr * zi + ci
    zr = t
    if zr * zr + zi * zi > 4.0 then
      return n
    end
    n = n + 1
  end
  return n
end

local total = 0
for _ = 1, 3 do
  for y = 0, 99 do
    for x = 0, 149 do
      total = total + escape(x / 50.0 - 2.0, y / 50.0 - 1.0)
    end
  end
end
print(total)
