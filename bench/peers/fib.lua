-- fib: naive recursive Fibonacci, fib(27) computed ten times.
local function fib(n)
  if n < 2 then
    return n
  end
  return fib(n - 1) + fib(n - 2)
end

local total = 0
for _ = 1, 10 do
  total = total + fib(27)
end
print(total)
