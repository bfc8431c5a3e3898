# sieve: sieve of Eratosthenes up to 1,000,000, run 4 times on a fresh list.
proc main {} {
    set n 1000000
    set total 0
    for {set rep 0} {$rep < 4} {incr rep} {
        set composite [lrepeat [expr {$n + 1}] 0]
        set count 0
        for {set i 2} {$i <= $n} {incr i} {
            if {[lindex $composite $i] == 0} {
                incr count
                if {$i * $i <= $n} {
                    for {set j [expr {$i * $i}]} {$j <= $n} {incr j $i} {
                        lset composite $j 1
                    }
                }
            }
        }
        incr total $count
    }
    puts $total
}

main
