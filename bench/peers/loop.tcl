# loop: 3,000,000 iterations of integer arithmetic with % and +.
proc main {} {
    set acc 0
    for {set i 0} {$i < 3000000} {incr i} {
        set acc [expr {($acc * 3 + $i % 7 + $i % 11) % 1000003}]
    }
    puts $acc
}

main
