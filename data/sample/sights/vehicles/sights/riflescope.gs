# Rifle scope: a post and a broken horizontal line inside the field of view.
mag 4
thickline -300 0 -15 0 2
thickline 15 0 300 0 2
thickline 0 -300 0 -15 2
fov 9
