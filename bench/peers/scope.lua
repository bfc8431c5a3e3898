-- scope: a loop 40 calls deep reading two values the outermost call set; Lua
-- has no dynamic scoping, so they are passed down as a caller would share them.
local function inner(depth, env)
  if depth > 0 then
    return inner(depth - 1, env)
  end
  local sum = 0
  for i = 1, 1000 do
    sum = sum + i * env.step + env.base
  end
  return sum
end

local function outer(base)
  return inner(40, {step = 1, base = base})
end

local total = 0
for _ = 1, 1000 do
  total = total + outer(0)
end
print(total)
