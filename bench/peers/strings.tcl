# strings: 200,000 short strings, each built from 30 small appends, tested for
# substrings, plus one string-to-integer conversion per round. The number is
# read with scan, because expr would take a leading zero as octal.
proc main {} {
    set hits 0
    set total 0
    for {set r 0} {$r < 200000} {incr r} {
        set s ""
        for {set k 0} {$k < 10} {incr k} {
            append s "<" [expr {($r * 7 + $k * 13) % 1000}] ">"
        }
        if {[string first "<500>" $s] >= 0} {
            incr hits
        }
        if {[string first "99>" $s] >= 0} {
            incr hits
        }
        scan "[expr {$r % 1000}]42" %d n
        set total [expr {($total + $n) % 1000003}]
    }
    puts "$hits $total"
}

main
