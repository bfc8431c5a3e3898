-- deep: a recursion 2,000 calls deep, 300 times.
local function down(n)
  if n < 1 then
    return 0
  end
  local rest = down(n - 1)
  return rest + 1
end

local total = 0
for _ = 1, 300 do
  total = total + down(2000)
end
print(total)
