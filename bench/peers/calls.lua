-- calls: Takeuchi's function (three arguments, recursion in the arguments)
-- and a linear recursion 400 calls deep.
local function tak(x, y, z)
  if y < x then
    return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
  end
  return z
end

local function depth(n, acc)
  if n < 1 then
    return acc
  end
  return depth(n - 1, acc + n % 7)
end

local total = 0
for _ = 1, 40 do
  total = total + tak(18, 12, 6)
end
for rep = 0, 499 do
  total = total + depth(400, rep)
end
print(total)
