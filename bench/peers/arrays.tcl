# arrays: fills a list from a linear congruential generator, sorts it by
# insertion, checks the order, builds a histogram and checksums both.
proc main {} {
    set n 2000
    set a [lrepeat $n 0]
    set seed 12345
    for {set i 0} {$i < $n} {incr i} {
        set seed [expr {($seed * 75 + 74) % 65537}]
        lset a $i [expr {$seed % 10000}]
    }
    for {set i 1} {$i < $n} {incr i} {
        set v [lindex $a $i]
        set j $i
        while {$j > 0 && [lindex $a [expr {$j - 1}]] > $v} {
            lset a $j [lindex $a [expr {$j - 1}]]
            incr j -1
        }
        lset a $j $v
    }
    set inOrder 1
    for {set i 1} {$i < $n} {incr i} {
        if {[lindex $a [expr {$i - 1}]] > [lindex $a $i]} {
            set inOrder 0
        }
    }
    set hist [lrepeat 100 0]
    foreach v $a {
        set b [expr {$v / 100}]
        lset hist $b [expr {[lindex $hist $b] + 1}]
    }
    set check 0
    for {set i 0} {$i < $n} {incr i} {
        set check [expr {($check + [lindex $a $i] * ($i % 13 + 1)) % 1000003}]
    }
    set spread 0
    for {set b 0} {$b < 100} {incr b} {
        incr spread [expr {[lindex $hist $b] * $b}]
    }
    puts "$inOrder $check $spread [lindex $a 0] [lindex $a end]"
}

main
