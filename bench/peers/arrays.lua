-- arrays: fills an array from a linear congruential generator, sorts it by
-- insertion, checks the order, builds a histogram and checksums both.
-- Indices run from 0, as in the other versions.
local n = 2000
local a = {}
local seed = 12345
for i = 0, n - 1 do
  seed = (seed * 75 + 74) % 65537
  a[i] = seed % 10000
end
for i = 1, n - 1 do
  local v = a[i]
  local j = i
  while j > 0 and a[j - 1] > v do
    a[j] = a[j - 1]
    j = j - 1
  end
  a[j] = v
end
local inOrder = 1
for i = 1, n - 1 do
  if a[i - 1] > a[i] then
    inOrder = 0
  end
end
local hist = {}
for b = 0, 99 do
  hist[b] = 0
end
for i = 0, n - 1 do
  local b = a[i] // 100
  hist[b] = hist[b] + 1
end
local check = 0
for i = 0, n - 1 do
  check = (check + a[i] * (i % 13 + 1)) % 1000003
end
local spread = 0
for b = 0, 99 do
  spread = spread + hist[b] * b
end
print(inOrder .. " " .. check .. " " .. spread .. " " .. a[0] .. " " .. a[n - 1])
