# json_get: replies of a messaging service, each around 1.6 KB, built by
# concatenation; the chat number, the message text and the last update number
# are picked out of each by plain text search.

FIELDS = {
    "chat_id": ('"chat":{"id":', False, ","),
    "text": ('"text":"', False, '"'),
    "update_id": ('"update_id":', True, ","),
}


def json_get(reply, key):
    if key not in FIELDS:
        return ""
    pattern, last, end = FIELDS[key]
    at = reply.rfind(pattern) if last else reply.find(pattern)
    if at < 0:
        return ""
    start = at + len(pattern)
    stop = reply.find(end, start)
    return reply[start:stop] if stop >= 0 else ""


def main():
    base = ""
    for u in range(10):
        base += (
            f',{{"update_id":{700 + u},"message":{{"message_id":{u},'
            f'"from":{{"id":5,"is_bot":false}},"chat":{{"id":{900 + u},"type":"private"}},'
            f'"date":1700000000,"text":"fixed {u}"}}}}'
        )
    chats = 0
    updates = 0
    sevens = 0
    absent = 0
    for r in range(50000):
        reply = (
            f'{{"ok":true,"result":[{{"update_id":{1000 + r},"message":{{"message_id":{r},'
            f'"chat":{{"id":{r % 97 + 1},"type":"private"}},"text":"hello {r}"}}}}'
            + base
            + f',{{"update_id":{50000 + r},"message":{{"chat":{{"id":1,"type":"group"}},'
            f'"text":"bye"}}}}]}}'
        )
        chats = (chats + int(json_get(reply, "chat_id"))) % 1000003
        updates = (updates + int(json_get(reply, "update_id"))) % 1000003
        if "7" in json_get(reply, "text"):
            sevens += 1
        if json_get(reply, "date") == "":
            absent += 1
    print(f"{chats} {updates} {sevens} {absent}")


main()
