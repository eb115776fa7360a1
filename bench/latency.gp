# Draws latency.svg from latency.csv, which bench.exe writes into the results
# folder: for each design the share of its answered presses answered within a
# time, on a logarithmic time axis, with its p50 and p99 (the figures' own,
# from the CSV's "p50" and "p99" rows) marked. The curves differ in dash
# pattern and point marker as well as colour.
#   gnuplot -e "dir='bench/results'" bench/latency.gp
if (!exists("dir")) dir = "."
csv = dir . "/latency.csv"

array key[7] = ["floor", "pipe", "helper", "serve", "hook", "poll", "node"]
array name[7] = ["floor: hotkey on the bench's own window", "pipe round trip", "main2.exe, the helper", \
                 "main2.exe --serve, as the package runs it", "hook peer (low-level keyboard hook)", \
                 "polling peer (GetAsyncKeyState every 20 ms)", "Node.js app on the npm package"]
# Okabe-Ito colours; every curve also has its own dash pattern and marker.
array colour[7] = ["#000000", "#0072B2", "#D55E00", "#56B4E9", "#009E73", "#CC79A7", "#E69F00"]
array dash[7] = [1, 2, 1, 6, 4, 3, 5]
array point[7] = [5, 6, 7, 11, 9, 2, 13]
array width[7] = [1.5, 1.5, 2.5, 2, 1.5, 1.5, 2]
designs = |key|

set datafile separator comma
# A row of one press of design i (its time empty when missed), or one of its marks.
is_press(i) = strcol(1) eq key[i] && strcol(2) ne "p50" && strcol(2) ne "p99"
is_sample(i) = is_press(i) && valid(3)
is_mark(i) = strcol(1) eq key[i] && (strcol(2) eq "p50" || strcol(2) eq "p99") && valid(3)

# A first pass over the file: each design's answered presses (design, ms) and
# marks (design, ms, share) into tables of their own, since a missed press,
# an empty field, would break its design's curve in two. Then how many
# presses and answers each design has, and its p50 and p99, for the key.
set table $samples
plot for [i = 1:designs] csv skip 1 using (i):(column(3) / 1000) with table if (is_sample(i))
set table $presses
plot for [i = 1:designs] csv skip 1 using (i):(0) with table if (is_press(i))
set table $marks
plot for [i = 1:designs] csv skip 1 using (i):(column(3) / 1000):(strcol(2) eq "p50" ? 0.5 : 0.99) with table if (is_mark(i))
unset table
array n[designs]
array presses[designs]
array p50[designs]
array p99[designs]
do for [i = 1:designs] { n[i] = 0; presses[i] = 0; p50[i] = NaN; p99[i] = NaN }
do for [row = 1:|$samples|] { i = int(word($samples[row], 1)); n[i] = n[i] + 1 }
do for [row = 1:|$presses|] { if (words($presses[row]) > 0) { i = int(word($presses[row], 1)); presses[i] = presses[i] + 1 } }
do for [row = 1:|$marks|] {
    i = int(word($marks[row], 1))
    if (word($marks[row], 3) eq "0.5") { p50[i] = word($marks[row], 2) * 1000 } else { p99[i] = word($marks[row], 2) * 1000 }
}
set datafile separator whitespace

ms(us) = us < 1000 ? sprintf("%.2f ms", us / 1000) : us < 10000 ? sprintf("%.1f ms", us / 1000) : \
         sprintf("%.0f ms", us / 1000)
title(i) = n[i] == 0 ? name[i] . ": not measured" : \
           sprintf("%s: p50 %s, p99 %s%s", name[i], ms(p50[i]), ms(p99[i]), \
                   n[i] < presses[i] ? sprintf(", %.0f%% of presses missed", 100.0 * (presses[i] - n[i]) / presses[i]) : "")

set terminal svg size 960,720 dynamic enhanced font "Helvetica,14" background "white"
set output dir . "/latency.svg"
set title "Press to answer: cumulative distribution of each design (p50 and p99 marked large)"
set logscale x 10
set xrange [0.05:200]
set xtics ("0.05" 0.05, "0.1" 0.1, "0.2" 0.2, "0.5" 0.5, "1" 1, "2" 2, "5" 5, "10" 10, "20" 20, "50" 50, \
           "100" 100, "200" 200)
set xlabel "time from the press to the answer (ms, logarithmic)"
set yrange [0:1.02]
set ytics 0, 0.1, 1
set ylabel "share of the design's answered presses"
set grid xtics ytics lc "#dddddd" lw 1 dt 1
set arrow from graph 0, first 0.5 to graph 1, first 0.5 nohead lc "#888888" dt 2 back
set arrow from graph 0, first 0.99 to graph 1, first 0.99 nohead lc "#888888" dt 2 back
set label "p50" at graph 0.005, first 0.52 tc "#666666"
set label "p99" at graph 0.005, first 1.005 tc "#666666"
set key outside below left Left reverse vertical maxrows designs spacing 1.2 samplen 4

# Times are whole microseconds, and smoothing merges equal ones; a shift of a
# picosecond per row keeps one point per press, so the markers on a curve
# fall at every eighth of its presses.
plot for [i = 1:designs] $samples using ($1 == i ? $2 + $0 * 1e-9 : NaN):(1) smooth cnormal \
         with linespoints lc rgb colour[i] dt dash[i] lw width[i] pt point[i] ps 0.9 \
         pointinterval (n[i] > 8 ? n[i] / 8 : 1) title title(i), \
     for [i = 1:designs] $marks using ($1 == i ? $2 : NaN):3 with points lc rgb colour[i] pt point[i] ps 2 notitle
