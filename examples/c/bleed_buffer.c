/* Bleeds three pixels held in memory, then a file named on the command line. */
#include <pngbleed.h>
#include <stdio.h>

int main(int argc, char **argv) {
    /* R, G, B, A: red, fully transparent, blue */
    uint8_t pixels[12] = {255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 255, 255};
    pngbleed_options options;
    pngbleed_options_init(&options);
    int result = pngbleed_bleed_rgba8(pixels, 3, 1, sizeof pixels, &options);
    if (result < 0) {
        fprintf(stderr, "%s\n", pngbleed_error_text(result));
        return 1;
    }
    printf("%d: %d %d %d %d\n", result, pixels[4], pixels[5], pixels[6], pixels[7]); /* 1: 127 0 127 0 */

    if (argc == 3) {
        char error[256];
        options.rings = PNGBLEED_ALL_RINGS;
        result = pngbleed_bleed_file(argv[1], argv[2], &options, error, sizeof error);
        if (result < 0) {
            fprintf(stderr, "%s: %s\n", argv[1], error);
            return 1;
        }
        printf("%s: %s\n", argv[2], result ? "bled" : "bled already");
    }
    return 0;
}
