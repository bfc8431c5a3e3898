# floats: Newton's square root of 1 to 3,000, an alternating series and a sum
# of floating remainders, in plain doubles, each printed to the thousandth.

# Six decimals without trailing zeros, as the .vok script prints a float.
proc text {x} {
    return [string trimright [string trimright [format %f $x] 0] .]
}

proc thousandths {x} {
    return [expr {round($x * 1000) / 1000.0}]
}

proc main {} {
    set roots 0.0
    for {set k 1} {$k <= 3000} {incr k} {
        set x [expr {$k / 2.0 + 1}]
        for {set s 0} {$s < 8} {incr s} {
            set x [expr {($x + $k / $x) / 2}]
        }
        set roots [expr {$roots + $x}]
    }
    set series 0.0
    set sign 1.0
    for {set i 0} {$i < 30000} {incr i} {
        set series [expr {$series + $sign / (2 * $i + 1)}]
        set sign [expr {-$sign}]
    }
    set wave 0.0
    for {set i 0} {$i < 30000} {incr i} {
        set wave [expr {$wave + fmod($i * 0.37, 1.5) - 0.75}]
    }
    puts "[text [thousandths $roots]] [text [thousandths [expr {$series * 4}]]]\
          [text [thousandths $wave]]"
}

main
