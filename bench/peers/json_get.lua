-- json_get: replies of a messaging service, each around 1.6 KB, built by
-- concatenation; the chat number, the message text and the last update
-- number are picked out of each by plain text search.
local find, sub = string.find, string.sub

local fields = {
  chat_id = { pattern = '"chat":{"id":', last = false, stop = "," },
  text = { pattern = '"text":"', last = false, stop = '"' },
  update_id = { pattern = '"update_id":', last = true, stop = "," },
}

local function json_get(reply, key)
  local field = fields[key]
  if not field then
    return ""
  end
  local _, patternEnd = find(reply, field.pattern, 1, true)
  if field.last then
    while patternEnd do
      local _, nextEnd = find(reply, field.pattern, patternEnd - #field.pattern + 2, true)
      if not nextEnd then
        break
      end
      patternEnd = nextEnd
    end
  end
  if not patternEnd then
    return ""
  end
  local stop = find(reply, field.stop, patternEnd + 1, true)
  if not stop then
    return ""
  end
  return sub(reply, patternEnd + 1, stop - 1)
end

local base = ""
for u = 0, 9 do
  base = base .. ',{"update_id":' .. 700 + u .. ',"message":{"message_id":' .. u
    .. ',"from":{"id":5,"is_bot":false},"chat":{"id":' .. 900 + u
    .. ',"type":"private"},"date":1700000000,"text":"fixed ' .. u .. '"}}'
end
local chats, updates, sevens, absent = 0, 0, 0, 0
for r = 0, 49999 do
  local reply = '{"ok":true,"result":[{"update_id":' .. 1000 + r
    .. ',"message":{"message_id":' .. r .. ',"chat":{"id":' .. r % 97 + 1
    .. ',"type":"private"},"text":"hello ' .. r .. '"}}' .. base
    .. ',{"update_id":' .. 50000 + r
    .. ',"message":{"chat":{"id":1,"type":"group"},"text":"bye"}}]}'
  chats = (chats + tonumber(json_get(reply, "chat_id"))) % 1000003
  updates = (updates + tonumber(json_get(reply, "update_id"))) % 1000003
  if find(json_get(reply, "text"), "7", 1, true) then
    sevens = sevens + 1
  end
  if json_get(reply, "date") == "" then
    absent = absent + 1
  end
end
print(chats .. " " .. updates .. " " .. sevens .. " " .. absent)
