-- sieve: sieve of Eratosthenes up to 1,000,000, run 4 times on a fresh array.
local n = 1000000
local total = 0
for _ = 1, 4 do
  local composite = {}
  for i = 0, n do
    composite[i] = 0
  end
  local count = 0
  for i = 2, n do
    if composite[i] == 0 then
      count = count + 1
      if i * i <= n then
        for j = i * i, n, i do
          composite[j] = 1
        end
      end
    end
  end
  total = total + count
end
print(total)
