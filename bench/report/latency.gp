# Draws latency-PLATFORM.svg from latency.csv and latency_series.csv, which
# the report step writes into the results folder: for each of the platform's
# series the share of its answered presses answered within a time, on a
# logarithmic time axis, with its p50 and p99 (the figures' own, from the
# CSV's "p50" and "p99" rows) marked. The curves differ in dash pattern and
# point marker as well as colour.
#   gnuplot -e "dir='bench/results'; platform='windows'" bench/report/latency.gp
if (!exists("dir")) dir = "."
if (!exists("platform")) platform = "windows"
csv = dir . "/latency.csv"

# The platform's series, in their order, with the names the chart gives them.
set datafile separator comma
set table $series
plot dir . "/latency_series.csv" skip 1 using (strcol(2)):(strcol(3)) with table if (strcol(1) eq platform)
unset table
designs = |$series|
array key[designs]
array name[designs]
do for [i = 1:designs] {
    row = $series[i]
    tab = strstrt(row, "\t")
    key[i] = row[1:tab - 1]
    name[i] = row[tab + 1:]
    # Trailing blanks of the table's own.
    while (name[i][strlen(name[i]):] eq " ") { name[i] = name[i][1:strlen(name[i]) - 1] }
    while (key[i][strlen(key[i]):] eq " ") { key[i] = key[i][1:strlen(key[i]) - 1] }
}
# Okabe-Ito colours and grey; every curve also has its own dash pattern and
# marker, so that the four beyond the eighth colour are told apart by them.
array colours[12] = ["#000000", "#0072B2", "#D55E00", "#56B4E9", "#009E73", "#CC79A7", "#E69F00", "#999999", \
                     "#0072B2", "#D55E00", "#009E73", "#CC79A7"]
array dashes[12] = [1, 2, 1, 6, 4, 3, 5, 7, 5, 4, 2, 6]
array points[12] = [5, 6, 7, 11, 9, 2, 13, 4, 1, 3, 8, 12]
array widths[12] = [1.5, 1.5, 2.5, 2, 1.5, 1.5, 2, 1.5, 2, 2, 1.5, 1.5]
colour(i) = colours[(i - 1) % 12 + 1]
dash(i) = dashes[(i - 1) % 12 + 1]
point(i) = points[(i - 1) % 12 + 1]
width(i) = widths[(i - 1) % 12 + 1]

# A row of one press of series i (its time empty when missed), or one of its marks.
mine(i) = strcol(1) eq platform && strcol(2) eq key[i]
is_press(i) = mine(i) && strcol(3) ne "p50" && strcol(3) ne "p99"
is_sample(i) = is_press(i) && valid(4)
is_mark(i) = mine(i) && (strcol(3) eq "p50" || strcol(3) eq "p99") && valid(4)

# A first pass over the file: each series' answered presses (series, ms) and
# marks (series, ms, share) into tables of their own, since a missed press,
# an empty field, would break its curve in two. Then how many presses and
# answers each has, and its p50 and p99, for the key.
set table $samples
plot for [i = 1:designs] csv skip 1 using (i):(column(4) / 1000) with table if (is_sample(i))
set table $presses
plot for [i = 1:designs] csv skip 1 using (i):(0) with table if (is_press(i))
set table $marks
plot for [i = 1:designs] csv skip 1 using (i):(column(4) / 1000):(strcol(3) eq "p50" ? 0.5 : 0.99) with table if (is_mark(i))
unset table
array n[designs]
array presses[designs]
array p50[designs]
array p99[designs]
do for [i = 1:designs] { n[i] = 0; presses[i] = 0; p50[i] = NaN; p99[i] = NaN }
do for [row = 1:|$samples|] { if (words($samples[row]) > 0) { i = int(word($samples[row], 1)); n[i] = n[i] + 1 } }
do for [row = 1:|$presses|] { if (words($presses[row]) > 0) { i = int(word($presses[row], 1)); presses[i] = presses[i] + 1 } }
do for [row = 1:|$marks|] {
    if (words($marks[row]) > 0) {
        i = int(word($marks[row], 1))
        if (word($marks[row], 3) eq "0.5") { p50[i] = word($marks[row], 2) * 1000 } else { p99[i] = word($marks[row], 2) * 1000 }
    }
}
set datafile separator whitespace
# A plot names every table, even one it skips, and gnuplot takes a table of
# no rows for none at all.
if (|$samples| == 0) { set print $samples; print "NaN NaN"; unset print }
if (|$marks| == 0) { set print $marks; print "NaN NaN NaN"; unset print }

ms(us) = us < 1000 ? sprintf("%.2f ms", us / 1000) : us < 10000 ? sprintf("%.1f ms", us / 1000) : \
         sprintf("%.0f ms", us / 1000)
title(i) = n[i] == 0 ? name[i] . ": not measured" : \
           sprintf("%s: p50 %s, p99 %s%s", name[i], ms(p50[i]), ms(p99[i]), \
                   n[i] < presses[i] ? sprintf(", %.0f%% missed", 100.0 * (presses[i] - n[i]) / presses[i]) : "")

set terminal svg size 960,760 dynamic enhanced font "Helvetica,14" background "white"
set output dir . "/latency-" . platform . ".svg"
set title "Press to answer on " . platform . ": cumulative distribution of each series (p50 and p99 marked large)" noenhanced
set logscale x 10
set xrange [0.02:200]
set xtics ("0.02" 0.02, "0.05" 0.05, "0.1" 0.1, "0.2" 0.2, "0.5" 0.5, "1" 1, "2" 2, "5" 5, "10" 10, "20" 20, \
           "50" 50, "100" 100, "200" 200)
# Linux's chart has the portal's series too, timed from the stand-in's signal.
set xlabel (platform eq "linux" ? "time from the key, or the portal's signal, to the answer (ms, logarithmic)" : \
            "time from the key to the answer (ms, logarithmic)")
set yrange [0:1.02]
set ytics 0, 0.1, 1
set ylabel "share of the series' answered keys"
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
         with linespoints lc rgb colour(i) dt dash(i) lw width(i) pt point(i) ps 0.9 \
         pointinterval (n[i] > 8 ? n[i] / 8 : 1) title title(i) noenhanced, \
     for [i = 1:designs] $marks using ($1 == i ? $2 : NaN):3 with points lc rgb colour(i) pt point(i) ps 2 notitle
