-- floats: Newton's square root of 1 to 3,000, an alternating series and a sum
-- of floating remainders, in plain doubles, each printed to the thousandth.
local format, floor = string.format, math.floor

-- Six decimals without trailing zeros, as the .vok script prints a float.
local function text(x)
  local s = format("%f", x):gsub("0+$", ""):gsub("%.$", "")
  return s
end

local function thousandths(x)
  return floor(x * 1000 + 0.5) / 1000
end

local roots = 0.0
for k = 1, 3000 do
  local x = k / 2.0 + 1
  for _ = 1, 8 do
    x = (x + k / x) / 2
  end
  roots = roots + x
end
local series = 0.0
local sign = 1.0
for i = 0, 29999 do
  series = series + sign / (2 * i + 1)
  sign = -sign
end
local wave = 0.0
for i = 0, 29999 do
  wave = wave + (i * 0.37) % 1.5 - 0.75
end
print(text(thousandths(roots)) .. " " .. text(thousandths(series * 4)) .. " "
  .. text(thousandths(wave)))
