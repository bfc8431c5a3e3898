# fib: naive recursive Fibonacci, fib(27) computed ten times.
proc fib {n} {
    if {$n < 2} {
        return $n
    }
    return [expr {[fib [expr {$n - 1}]] + [fib [expr {$n - 2}]]}]
}

proc main {} {
    set total 0
    for {set rep 0} {$rep < 10} {incr rep} {
        incr total [fib 27]
    }
    puts $total
}

main
