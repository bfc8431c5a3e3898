# floats: Newton's square root of 1 to 3,000, an alternating series and a sum
# of floating remainders. A script number lives as its six-decimal text, so
# every operation's result is passed through that text (q) to give the same
# digits.
proc q {x} {
    return [format %f $x]
}

proc text {x} {
    return [string trimright [string trimright [format %f $x] 0] .]
}

proc main {} {
    set roots 0.0
    for {set k 1} {$k <= 3000} {incr k} {
        set x [q [expr {[q [expr {$k / 2.0}]] + 1}]]
        for {set s 0} {$s < 8} {incr s} {
            set x [q [expr {[q [expr {$x + [q [expr {$k / $x}]]}]] / 2}]]
        }
        set roots [q [expr {$roots + $x}]]
    }
    set series 0.0
    set sign 1.0
    for {set i 0} {$i < 30000} {incr i} {
        set series [q [expr {$series + [q [expr {$sign / (2 * $i + 1)}]]}]]
        set sign [q [expr {0 - $sign}]]
    }
    set wave 0.0
    for {set i 0} {$i < 30000} {incr i} {
        set m [q [expr {fmod([q [expr {$i * 0.37}]], 1.5)}]]
        set wave [q [expr {[q [expr {$wave + $m}]] - 0.75}]]
    }
    puts "[text $roots] [text [q [expr {$series * 4}]]] [text $wave]"
}

main
