-- floats: Newton's square root of 1 to 3,000, an alternating series and a sum
-- of floating remainders. A script number lives as its six-decimal text, so
-- every operation's result is passed through that text (q) to give the same
-- digits.
local format, fmod = string.format, math.fmod

local function q(x)
  return tonumber(format("%f", x))
end

local function text(x)
  local s = format("%f", x):gsub("0+$", ""):gsub("%.$", "")
  return s
end

local roots = 0.0
for k = 1, 3000 do
  local x = q(q(k / 2.0) + 1)
  for _ = 1, 8 do
    x = q(q(x + q(k / x)) / 2)
  end
  roots = q(roots + x)
end
local series = 0.0
local sign = 1.0
for i = 0, 29999 do
  series = q(series + q(sign / (2 * i + 1)))
  sign = q(0 - sign)
end
local wave = 0.0
for i = 0, 29999 do
  wave = q(q(wave + q(fmod(q(i * 0.37), 1.5))) - 0.75)
end
print(text(roots) .. " " .. text(q(series * 4)) .. " " .. text(wave))
