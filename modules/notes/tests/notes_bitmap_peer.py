"""Opens a JPEG with Pillow: prints its width and height, then the RGB
colour at each x,y given after the path."""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as image:
    if image.format != "JPEG":
        sys.exit("not a JPEG: %s" % image.format)
    rgb = image.convert("RGB")
    print(*rgb.size)
    for point in sys.argv[2:]:
        x, y = (int(v) for v in point.split(","))
        print(*rgb.getpixel((x, y)))
