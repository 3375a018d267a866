import "../styles/core.css";
import { StyleGuide } from "../screens/styleguide/StyleGuide";
import { mountPage } from "./mount";

mountPage(<StyleGuide />);
