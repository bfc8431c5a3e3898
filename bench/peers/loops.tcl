# loops: nested counting loops over a grid with an if / elseif / else chain,
# then while loops that follow Collatz sequences.
proc main {} {
    set low 0
    set mid 0
    set high 0
    for {set i 0} {$i < 1000} {incr i} {
        for {set j 0} {$j < 1000} {incr j} {
            set k [expr {($i * $j + $i + $j) % 17}]
            if {$k < 5} {
                incr low
            } elseif {$k < 11} {
                incr mid
            } else {
                incr high
            }
        }
    }
    set steps 0
    for {set start 1} {$start < 6000} {incr start} {
        set x $start
        while {$x > 1} {
            if {$x % 2 == 0} {
                set x [expr {$x / 2}]
            } else {
                set x [expr {3 * $x + 1}]
            }
            incr steps
        }
    }
    puts "$low $mid $high $steps"
}

main
