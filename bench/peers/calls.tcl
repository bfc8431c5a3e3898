# calls: Takeuchi's function (three arguments, recursion in the arguments)
# and a linear recursion 400 calls deep.
proc tak {x y z} {
    if {$y < $x} {
        return [tak [tak [expr {$x - 1}] $y $z] [tak [expr {$y - 1}] $z $x] \
                    [tak [expr {$z - 1}] $x $y]]
    }
    return $z
}

proc depth {n acc} {
    if {$n < 1} {
        return $acc
    }
    return [depth [expr {$n - 1}] [expr {$acc + $n % 7}]]
}

proc main {} {
    set total 0
    for {set rep 0} {$rep < 40} {incr rep} {
        incr total [tak 18 12 6]
    }
    for {set rep 0} {$rep < 500} {incr rep} {
        incr total [depth 400 $rep]
    }
    puts $total
}

main
