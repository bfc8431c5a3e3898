# json_get: replies of a messaging service, each around 1.6 KB, built by
# concatenation; the chat number, the message text and the last update
# number are picked out of each by plain text search. Numbers are read with
# scan, because expr would take a leading zero as octal.
set fields [dict create \
    chat_id   [list "\"chat\":\{\"id\":" first ,] \
    text      [list "\"text\":\"" first "\""] \
    update_id [list "\"update_id\":" last ,]]

proc json_get {reply key} {
    global fields
    if {![dict exists $fields $key]} {
        return ""
    }
    lassign [dict get $fields $key] pattern which stop
    set at [string $which $pattern $reply]
    if {$at < 0} {
        return ""
    }
    set start [expr {$at + [string length $pattern]}]
    set end [string first $stop $reply $start]
    if {$end < 0} {
        return ""
    }
    return [string range $reply $start [expr {$end - 1}]]
}

proc main {} {
    set base ""
    for {set u 0} {$u < 10} {incr u} {
        append base ",{\"update_id\":[expr {700 + $u}],\"message\":{\"message_id\":$u,"
        append base "\"from\":{\"id\":5,\"is_bot\":false},\"chat\":{\"id\":[expr {900 + $u}],"
        append base "\"type\":\"private\"},\"date\":1700000000,\"text\":\"fixed $u\"}}"
    }
    set chats 0
    set updates 0
    set sevens 0
    set absent 0
    for {set r 0} {$r < 50000} {incr r} {
        set reply "{\"ok\":true,\"result\":\[{\"update_id\":[expr {1000 + $r}],"
        append reply "\"message\":{\"message_id\":$r,\"chat\":{\"id\":[expr {$r % 97 + 1}],"
        append reply "\"type\":\"private\"},\"text\":\"hello $r\"}}" $base
        append reply ",{\"update_id\":[expr {50000 + $r}],"
        append reply "\"message\":{\"chat\":{\"id\":1,\"type\":\"group\"},\"text\":\"bye\"}}\]}"
        scan [json_get $reply chat_id] %d chat
        set chats [expr {($chats + $chat) % 1000003}]
        scan [json_get $reply update_id] %d update
        set updates [expr {($updates + $update) % 1000003}]
        if {[string first 7 [json_get $reply text]] >= 0} {
            incr sevens
        }
        if {[json_get $reply date] eq ""} {
            incr absent
        }
    }
    puts "$chats $updates $sevens $absent"
}

main
