-- args8: a call with eight arguments, 200,000 times.
local function mix(a, b, c, d, e, f, g, h)
  return a + b * 2 + c - d + e % 7 + f + g - h
end

local total = 0
for i = 0, 199999 do
  total = (total + mix(i, 1, 2, 3, i, 5, 6, 7)) % 1000003
end
print(total)
