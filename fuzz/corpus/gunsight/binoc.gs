# Binoculars 8 x 30: a mil scale across the centre.
mag 8
thinline -100 0 100 0
thinline 0 -10 0 10
thinline -50 -5 -50 5
thinline 50 -5 50 5
text -50 15 8 0 5
text 50 15 8 0 5
