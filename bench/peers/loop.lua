-- loop: 3,000,000 iterations of integer arithmetic with % and +.
local acc = 0
for i = 0, 2999999 do
  acc = (acc * 3 + i % 7 + i % 11) % 1000003
end
print(acc)
