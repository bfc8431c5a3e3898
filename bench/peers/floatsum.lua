-- floatsum: a running float total over 2,000,000 steps, its running mean and
-- a sum of its remainders by 9.75, printed with six decimals.
local format = string.format

-- Six decimals without trailing zeros, as the .vok script prints a float.
local function text(x)
  local s = format("%f", x):gsub("0+$", ""):gsub("%.$", "")
  return s
end

local total = 0.0
local mean = 0.0
local spread = 0.0
for i = 1, 2000000 do
  total = total + (i % 200) * 0.015625
  mean = total / i
  spread = spread + total % 9.75
end
print(text(total) .. " " .. text(mean) .. " " .. text(spread))
