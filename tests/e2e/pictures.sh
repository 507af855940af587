#!/usr/bin/env bash
# PICTURES under X: a folder's picture on the whole display, upright as its EXIF orientation
# says, Right the next one, Back the grid; a key typed as a keyboard types it.
source "$(dirname "$0")/lib.bash"

start_xvfb
Pictures="$E2E_TMP/pictures/Trip"
mkdir -p "$Pictures" "$E2E_TMP/music"
# Upright: red above, blue below; stored turned a quarter to the left, with orientation 6.
convert -size 400x150 xc:'#d02020' -size 400x150 xc:'#2040d0' -append "$E2E_TMP/upright.jpg"
convert "$E2E_TMP/upright.jpg" -rotate -90 "$E2E_TMP/stored.jpg"
with_orientation "$E2E_TMP/stored.jpg" "$Pictures/1 turned.jpg" 6
convert -size 300x300 xc:'#20c040' "$Pictures/2 green.png"
write_settings "$E2E_TMP/music"
printf '"PicturesRoot"="%s"\n' "$E2E_TMP/pictures" >>"$E2E_TMP/xdg/tunla/tunla.reg"
start_program

wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
press Down frmTunlaMainForm
press Down frmTunlaMainForm
press Return frmTunlaMainForm
wait_until 10 is_viewable frmPictureFolders || fail "PICTURES did not open its folders"
press Return frmPictureFolders
wait_until 10 is_viewable frmPictureGrid || fail "Enter on the folder did not open its grid"
press Return frmPictureGrid
wait_until 10 is_viewable frmPictureView || fail "Enter on the tile did not open the picture"
# 1024 x 768: the picture 1024 x 768 as well, red over blue.
wait_until 10 pixel_near 512 200 208 32 32 || fail "the top is not red: $(pixel_at 512 200)"
pixel_near 512 568 32 64 208 || fail "the bottom is not blue: $(pixel_at 512 568)"
press Right frmPictureView
wait_until 10 pixel_near 512 384 32 192 64 || fail "Right did not show the green one: $(pixel_at 512 384)"
# Letter-boxed: black beside the square picture.
pixel_near 20 384 0 0 0 || fail "beside the picture: $(pixel_at 20 384)"
press Escape frmPictureView
wait_until 10 has_focus frmPictureGrid || fail "Back did not return to the grid"
check_log
echo "pictures: ok"
