import { serviceUrl } from "../../../../lib/core/links";
import { CustomLink } from "../../../../ui/CustomLink";
import { CardFrame } from "./CardFrame";
import type { Product } from "../parts";

/** Products an app found for the user, with their way to buy and to look closer. */
export function StoreProducts({ products }: { products: Product[] }) {
  return (
    <CardFrame component="StoreProducts">
      <ul className="grid grid-cols-2 gap-3 md:grid-cols-3">
        {products.map((product) => {
          const image = serviceUrl(product.image, { media: true });
          const checkout = serviceUrl(product.checkout_url);
          const view = serviceUrl(product.url);
          return (
            <li key={product.id} data-product-id={product.id} className="flex flex-col gap-1">
              {image && <img src={image} alt="" className="aspect-square w-full rounded-lg object-cover" />}
              <p className="font-semibold">{product.title}</p>
              {product.options.length > 0 && <p className="type-label-sm">{product.options.join(" · ")}</p>}
              {product.seller && <p className="type-label-sm opacity-70">{product.seller}</p>}
              {product.rating && (
                <p className="type-label-sm">
                  ★ {product.rating.value}
                  {typeof product.rating.count === "number" && ` (${product.rating.count})`}
                </p>
              )}
              {product.price && <p>{product.price}</p>}
              {product.available === false && <p className="type-label-sm">Not available right now</p>}
              <div className="flex flex-wrap gap-2">
                {checkout && (
                  <CustomLink href={checkout} target="_blank" rel="noopener noreferrer" className="underline">
                    Buy with Shop Pay
                  </CustomLink>
                )}
                {view && (
                  <CustomLink href={view} target="_blank" rel="noopener noreferrer" className="underline">
                    View
                  </CustomLink>
                )}
              </div>
            </li>
          );
        })}
      </ul>
    </CardFrame>
  );
}
